/*
 * Drives a bound expander step through feedMember with the packed bytes cut into chunks and output
 * given out in pieces of room, both chosen by a Feeding, so tests can vary how input and output
 * are split. A Harness holds the packed bytes, the positions in the feeding's sequences and a
 * seeded generator. readChunk, handOutRoom and recordStep are the feeder's callbacks and reach it
 * through the context pointer. recordStep checks each step, gathers its output and stops the loop
 * on a broken contract or too much output; runExpander reports finished only when feedMember
 * returns GO_ON.
 */
#include "tests/support/expander_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "expanders/feeding_engine.h"

namespace vx::test {

namespace {

// The feeding engine hands a step's state pointer through untouched: here
// it carries the bound step itself.
uint16_t callBound(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint8_t* bound, uint16_t lastChunk) {
    // The state pointer is the BoundStep that runExpander put in the feeder, so it stays valid for
    // the whole feedMember call.
    const BoundStep& step = *reinterpret_cast<const BoundStep*>(bound);
    return step(input, inputCount, output, outputRoom, lastChunk);
}

// Codes at which the harness stops the feeding.
enum Stop : uint16_t { GO_ON = 0, BROKEN_CONTRACT, PAST_LIMIT };

struct Harness {
    Harness(std::span<const uint8_t> packedBytes, const Feeding& chosen, size_t limit)
        : packed(packedBytes), feeding(chosen), outputLimit(limit), random(chosen.randomSeed) {}

    std::span<const uint8_t> packed;
    const Feeding& feeding;
    size_t outputLimit;
    std::mt19937 random;
    size_t chunkIndex = 0;
    size_t roomIndex = 0;
    size_t position = 0;
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> room;
    ExpansionRun run;

    // Random sizes need both a seed and maxRandomChunk; otherwise chunkSizes is walked, repeating
    // its last entry once past the end, with 0 meaning 0xFFFF and every size capped at 0xFFFF
    // because counts are 16-bit.
    size_t nextChunkSize() {
        if (feeding.randomSeed != 0 && feeding.maxRandomChunk != 0) {
            return std::uniform_int_distribution<size_t>(1, feeding.maxRandomChunk)(random);
        }
        const size_t size = feeding.chunkSizes[std::min(chunkIndex, feeding.chunkSizes.size() - 1)];
        ++chunkIndex;
        return size == 0 ? 0xFFFF : std::min<size_t>(size, 0xFFFF);
    }

    // With a seed, a room is drawn from minRandomRoom to maxRandomRoom inclusive; otherwise rooms
    // is walked, repeating its last entry.
    uint16_t nextRoom() {
        if (feeding.randomSeed != 0) {
            return std::uniform_int_distribution<uint16_t>(feeding.minRandomRoom,
                                                           feeding.maxRandomRoom)(random);
        }
        const uint16_t size = feeding.rooms[std::min(roomIndex, feeding.rooms.size() - 1)];
        ++roomIndex;
        return size;
    }
};

uint16_t readChunk(void* at, uint16_t ask, const uint8_t** chunk, uint16_t* count) {
    Harness& h = *static_cast<Harness*>(at);
    // The engine's ask caps the size, and the slice is copied into h.chunk, which keeps the bytes
    // alive until the next read replaces it.
    const size_t size = std::min<size_t>(h.nextChunkSize(), ask);
    h.chunk = std::vector<uint8_t>(h.packed.begin() + static_cast<ptrdiff_t>(h.position),
                                   h.packed.begin() + static_cast<ptrdiff_t>(h.position + size));
    h.position += size;
    *chunk = h.chunk.data();
    *count = static_cast<uint16_t>(size);
    return GO_ON;
}

uint8_t* handOutRoom(void* at, uint16_t* room) {
    Harness& h = *static_cast<Harness*>(at);
    *room = h.nextRoom();
    h.room = std::vector<uint8_t>(*room);
    return h.room.data();
}

uint16_t recordStep(void* at, const StepRecord& step, const uint8_t* produced) {
    Harness& h = *static_cast<Harness*>(at);
    h.run.steps.push_back(step);
    // A step that breaks the contract is reported with all its numbers and stops the feeding
    // before its output is taken.
    if (const StepFault fault = checkStep(step); fault != STEP_KEPT_CONTRACT) {
        ADD_FAILURE() << "step " << describeStepFault(fault) << ": handed " << step.handed
                      << ", consumed " << step.consumed << ", room " << step.room << ", produced "
                      << step.produced << ", last chunk " << step.lastChunk << ", result "
                      << step.result;
        return BROKEN_CONTRACT;
    }
    h.run.output.insert(h.run.output.end(), produced, produced + step.produced);
    h.run.packedConsumed += step.consumed;
    // With a limit of 100, output growing to 101 bytes fails the test and stops the feeding.
    if (h.run.output.size() > h.outputLimit) {
        ADD_FAILURE() << "output passed the limit of " << h.outputLimit << " bytes";
        return PAST_LIMIT;
    }
    return GO_ON;
}

}  // namespace

ExpansionRun runExpander(const BoundStep& step, std::span<const uint8_t> packed,
                         const Feeding& feeding, size_t outputLimit) {
    // Every chunk and every piece of room is a block of its own, exactly as
    // large as it is.
    Harness harness(packed, feeding, outputLimit);
    const Feeder feeder{.step = callBound,
                        .state = reinterpret_cast<uint8_t*>(const_cast<BoundStep*>(&step)),
                        .packedSize = static_cast<uint32_t>(packed.size()),
                        .inputSize = 0xFFFF,
                        .window = nullptr,
                        .windowSize = 0,
                        .callbacks = {.context = &harness,
                                      .read = readChunk,
                                      .flush = nullptr,
                                      .stepped = recordStep,
                                      .room = handOutRoom}};
    FeedingLoop loop{};
    // Any code other than GO_ON from feedMember, including the harness's own stop codes, leaves
    // finished false.
    harness.run.finished = feedMember(feeder, loop) == GO_ON;
    return std::move(harness.run);
}

Feeding wholeFeeding(uint16_t room) {
    Feeding feeding;
    feeding.rooms = {room};
    return feeding;
}

// Each chunk is one byte, while the room stays fixed.
Feeding bytewiseFeeding(uint16_t room) {
    Feeding feeding;
    feeding.chunkSizes = {1};
    feeding.rooms = {room};
    return feeding;
}

Feeding randomFeeding(uint32_t seed, size_t maxChunk, uint16_t minRoom, uint16_t maxRoom) {
    Feeding feeding;
    // A seed of 0 becomes 1, since a zero seed would turn random mode off in nextChunkSize and
    // nextRoom.
    feeding.randomSeed = seed == 0 ? 1 : seed;
    feeding.maxRandomChunk = maxChunk;
    feeding.minRandomRoom = minRoom;
    feeding.maxRandomRoom = maxRoom;
    return feeding;
}

}  // namespace vx::test
