// The block moves the compiler may call, which this program takes from no C
// library: it links against Windows' own DLLs alone.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    while (count-- > 0) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        while (count-- > 0) *to++ = *from++;
    } else {
        while (count-- > 0) to[count] = from[count];
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    while (count-- > 0) *to++ = static_cast<unsigned char>(value);
    return destination;
}

}
