#include "tests/support/expander_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vx::test {

ExpansionRun runExpander(const BoundStep& step, std::span<const uint8_t> packed,
                         const Feeding& feeding, size_t outputLimit) {
    ExpansionRun run;
    std::mt19937 random(feeding.randomSeed);
    size_t chunkIndex = 0;
    size_t roomIndex = 0;
    auto nextChunkSize = [&]() -> size_t {
        if (feeding.randomSeed != 0 && feeding.maxRandomChunk != 0) {
            return std::uniform_int_distribution<size_t>(1, feeding.maxRandomChunk)(random);
        }
        const size_t size = feeding.chunkSizes[std::min(chunkIndex, feeding.chunkSizes.size() - 1)];
        ++chunkIndex;
        return size == 0 ? 0xFFFF : std::min<size_t>(size, 0xFFFF);
    };
    auto nextRoom = [&]() -> uint16_t {
        if (feeding.randomSeed != 0) {
            return std::uniform_int_distribution<uint16_t>(feeding.minRandomRoom,
                                                           feeding.maxRandomRoom)(random);
        }
        const uint16_t room = feeding.rooms[std::min(roomIndex, feeding.rooms.size() - 1)];
        ++roomIndex;
        return room;
    };

    size_t position = 0;
    while (true) {
        // Next chunk: the loop reads only when the previous one is used up.
        const size_t size = std::min(nextChunkSize(), packed.size() - position);
        std::vector<uint8_t> chunk(packed.begin() + static_cast<ptrdiff_t>(position),
                                   packed.begin() + static_cast<ptrdiff_t>(position + size));
        position += size;
        const uint16_t lastChunk = (size == 0 || position == packed.size()) ? 1 : 0;
        size_t offset = 0;
        uint16_t finished = 0;
        do {
            const auto handed = static_cast<uint16_t>(chunk.size() - offset);
            const uint16_t room = nextRoom();
            std::vector<uint8_t> out(room);
            uint16_t inCount = handed;
            uint16_t outCount = room;
            finished = step(chunk.data() + offset, &inCount, out.data(), &outCount, lastChunk);
            run.steps.push_back({handed, inCount, room, outCount, lastChunk, finished});
            if (inCount > handed || outCount > room) {
                ADD_FAILURE() << "step reported more than it was given: consumed " << inCount
                              << " of " << handed << ", produced " << outCount << " of " << room;
                return run;
            }
            if (finished > 1) {
                ADD_FAILURE() << "step returned " << finished;
                return run;
            }
            if (finished == 1 && inCount != handed) {
                ADD_FAILURE() << "step finished without consuming all it was handed";
                return run;
            }
            if (finished == 0 && inCount == 0 && outCount == 0 && (handed != 0 || lastChunk)) {
                ADD_FAILURE() << "step made no progress (handed " << handed << ", last chunk "
                              << lastChunk << ")";
                return run;
            }
            run.output.insert(run.output.end(), out.begin(), out.begin() + outCount);
            offset += inCount;
            run.packedConsumed += inCount;
            if (run.output.size() > outputLimit) {
                ADD_FAILURE() << "output passed the limit of " << outputLimit << " bytes";
                return run;
            }
        } while (offset < chunk.size());
        if (finished) {
            run.finished = true;
            return run;
        }
    }
}

Feeding wholeFeeding(uint16_t room) {
    Feeding feeding;
    feeding.rooms = {room};
    return feeding;
}

Feeding bytewiseFeeding(uint16_t room) {
    Feeding feeding;
    feeding.chunkSizes = {1};
    feeding.rooms = {room};
    return feeding;
}

Feeding randomFeeding(uint32_t seed, size_t maxChunk, uint16_t minRoom, uint16_t maxRoom) {
    Feeding feeding;
    feeding.randomSeed = seed == 0 ? 1 : seed;
    feeding.maxRandomChunk = maxChunk;
    feeding.minRandomRoom = minRoom;
    feeding.maxRandomRoom = maxRoom;
    return feeding;
}

}  // namespace vx::test
