// Methods 8 and 9 on arbitrary bytes, fed in pieces and drained into little
// room as the first bytes of the input choose, with the expander contract
// checked at every step. The state block lives across inputs, as it does
// across members, and is sometimes filled with noise first, as another
// method would leave it. Chunks, room and the block are exactly sized heap
// blocks, so a stray access trips the sanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "expanders/lzw_expander.h"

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
    static std::vector<uint8_t> block(vx::lzwStateSize());
    if (size < 5) return 0;
    // data[0]: bit 0 run-length stage, bits 1-4 maximum width (above 13 too),
    // bit 5 noise in the block.
    const uint8_t mode = data[0];
    Pieces pieces{0x9E3779B9u ^ (uint32_t{data[1]} << 8 | data[2]), data[3] % 33u,
                  data[4] < 128 ? data[4] % 8u + 1 : 4096u};
    const uint8_t* packed = data + 5;
    const size_t packedSize = size - 5;

    if (mode & 0x20) {
        for (auto& b : block) b = static_cast<uint8_t>(pieces.next(256));
    }
    vx::lzwInit(block.data(), static_cast<uint16_t>((mode >> 1) & 0x0F), mode & 1);

    // A code yields at most the whole stack, each byte of which may be a
    // count of 255 behind the run-length stage.
    const size_t codes = packedSize * 8 / 9 + 1;
    const size_t outputBound = codes * 8192 * ((mode & 1) ? 255 : 1);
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
            finished = vx::lzwExpand(chunk.data() + offset, &inCount, out.data(), &outCount,
                                     block.data(), lastChunk);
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
