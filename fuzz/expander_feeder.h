// Feeds an expander step arbitrary packed bytes in pieces and drains it into
// little room, the sizes drawn from a seed, checking the calling contract at
// every step. Every chunk and every piece of room is its own exactly sized
// heap block, so a stray access trips the sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::fuzz {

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

// step(input, &inCount, output, &outCount, lastChunk) -> finished. Runs until
// the step finishes, or quietly stops once 8 MiB came out (enough to see the
// contract kept, short of slow units); traps on a broken contract or on more
// output than bound.
template <class Step>
void feedExpander(Step step, const uint8_t* packed, size_t packedSize, Pieces pieces, size_t bound) {
    constexpr size_t enough = size_t{8} << 20;
    if (pieces.state == 0) pieces.state = 1;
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
            finished = step(chunk.data() + offset, &inCount, out.data(), &outCount, lastChunk);
            if (inCount > handed || outCount > room || finished > 1) __builtin_trap();
            if (finished == 1 && inCount != handed) __builtin_trap();
            // A call that stops has used up its input or its room, and made progress.
            if (finished == 0 && inCount != handed && outCount != room) __builtin_trap();
            if (finished == 0 && inCount == 0 && outCount == 0 && (handed != 0 || lastChunk)) {
                __builtin_trap();
            }
            offset += inCount;
            produced += outCount;
            if (produced > bound) __builtin_trap();
            if (produced > enough) return;
        } while (offset < chunk.size());
        if (finished) return;
    }
}

}  // namespace vx::fuzz
