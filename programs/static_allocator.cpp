// The static stub's allocator, in place of the C library's general one
// (which alone would cost it 8 KB): the stub allocates only its few start-up
// copies and what the C library's time-zone code may ask for, so memory is
// handed out from one block and never given back.
#include <cstddef>
#include <cstring>

namespace {

alignas(16) unsigned char pool[16384];
size_t used = 0;

}  // namespace

extern "C" {

void* malloc(size_t size) {
    const size_t rounded = (size + 15) & ~static_cast<size_t>(15);
    if (rounded < size || rounded > sizeof pool - used) return nullptr;
    void* block = pool + used;
    used += rounded;
    return block;
}

void* calloc(size_t count, size_t size) {
    if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
    void* block = malloc(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

void free(void*) {}

void* realloc(void* old, size_t size) {
    void* block = malloc(size);
    // The old block's size is not kept; copying size bytes stays within the
    // pool, whose later part is the new block itself or unused.
    if (block != nullptr && old != nullptr) std::memmove(block, old, size);
    return block;
}

}  // extern "C"
