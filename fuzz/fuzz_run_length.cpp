// Method 3 on arbitrary bytes, fed in pieces and drained into little room as
// the first bytes of the input choose, with the expander contract checked at
// every step. Every chunk and every piece of room is its own exactly sized
// heap block, so a stray access trips the sanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "expanders/run_length_expander.h"

namespace {

struct Pieces {
    uint32_t state;
    unsigned maxChunk;  // 0: everything at once
    unsigned maxRoom;
    unsigned next(unsigned limit) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % limit + 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    Pieces pieces{0x9E3779B9u ^ (uint32_t{data[0]} << 8 | data[1]), data[2] % 33u,
                  data[3] < 128 ? data[3] % 8u + 1 : 4096u};
    const uint8_t* packed = data + 4;
    const size_t packedSize = size - 4;

    // lastByte carries over from whatever member ran before.
    vx::rleReset();
    const size_t outputBound = packedSize * 255;
    size_t produced = 0;
    size_t position = 0;
    while (true) {
        size_t chunkSize = pieces.maxChunk == 0 ? packedSize - position : pieces.next(pieces.maxChunk);
        if (chunkSize > packedSize - position) chunkSize = packedSize - position;
        if (chunkSize > 0xFFFF) chunkSize = 0xFFFF;
        const std::vector<uint8_t> chunk(packed + position, packed + position + chunkSize);
        position += chunkSize;
        const uint16_t lastChunk = (chunkSize == 0 || position == packedSize) ? 1 : 0;
        size_t offset = 0;
        uint16_t finished = 0;
        do {
            const auto handed = static_cast<uint16_t>(chunk.size() - offset);
            const auto room = static_cast<uint16_t>(pieces.next(pieces.maxRoom));
            std::vector<uint8_t> out(room);
            uint16_t inCount = handed;
            uint16_t outCount = room;
            finished = vx::rleExpand(chunk.data() + offset, &inCount, out.data(), &outCount, lastChunk);
            if (inCount > handed || outCount > room || finished > 1) __builtin_trap();
            if (finished == 1 && inCount != handed) __builtin_trap();
            if (finished == 0 && inCount == 0 && outCount == 0) __builtin_trap();
            offset += inCount;
            produced += outCount;
            if (produced > outputBound) __builtin_trap();
        } while (offset < chunk.size());
        if (finished) return 0;
    }
}
