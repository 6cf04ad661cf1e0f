// Method 10 on arbitrary packed bytes, fed and drained in pieces whose sizes
// come from the input's first bytes. Every piece of input and room is its own
// exactly sized heap block, so any stray access trips the sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "expanders/adaptive_expander.h"

namespace {

constexpr size_t HEADER_SIZE = 5;
constexpr size_t OUTPUT_LIMIT = size_t{8} << 20;

struct Pieces {
    uint32_t seed;
    uint32_t next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const size_t maxChunk = 1 + data[0];
    const uint16_t maxRoom = static_cast<uint16_t>(1 + ((data[1] | data[2] << 8) & 0x0FFF));
    Pieces pieces{data[3] * 0x01000193u + 1};
    const uint8_t leftovers = data[4];
    data += HEADER_SIZE;
    size -= HEADER_SIZE;

    // Whatever an earlier member left in the block must not matter.
    uint8_t* state = new uint8_t[vx::adaptiveStateSize()];
    std::memset(state, leftovers, vx::adaptiveStateSize());
    vx::adaptiveInit(state);

    size_t position = 0;
    size_t produced = 0;
    uint16_t finished = 0;
    while (!finished && produced < OUTPUT_LIMIT) {
        const size_t want = 1 + pieces.next() % maxChunk;
        const size_t length = want < size - position ? want : size - position;
        const uint16_t last = position + length == size ? 1 : 0;
        uint8_t* chunk = new uint8_t[length == 0 ? 1 : length];
        if (length != 0) std::memcpy(chunk, data + position, length);
        position += length;
        size_t offset = 0;
        do {
            const auto handed = static_cast<uint16_t>(length - offset);
            const auto room = static_cast<uint16_t>(1 + pieces.next() % maxRoom);
            uint8_t* out = new uint8_t[room];
            uint16_t inCount = handed;
            uint16_t outCount = room;
            finished = vx::adaptiveExpand(chunk + offset, &inCount, out, &outCount, state, last);
            delete[] out;
            if (inCount > handed || outCount > room || finished > 1) __builtin_trap();
            if (finished && inCount != handed) __builtin_trap();
            // A call that stops must have used up its input or its room.
            if (!finished && inCount != handed && outCount != room) __builtin_trap();
            if (!finished && inCount == 0 && outCount == 0 && (handed != 0 || last)) __builtin_trap();
            offset += inCount;
            produced += outCount;
        } while (!finished && offset < length && produced < OUTPUT_LIMIT);
        delete[] chunk;
    }
    delete[] state;
    return 0;
}
