// Feeds an expander step arbitrary packed bytes through the feeding engine,
// in pieces and into little room, the sizes drawn from a seed, and traps on
// a broken calling contract. Every chunk and every piece of room is its own
// exactly sized heap block, so a stray access trips the sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "expanders/expander_contract.h"
#include "expanders/fast_path_switch.h"
#include "expanders/feeding_engine.h"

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

struct Feed {
    Pieces pieces;
    const uint8_t* packed;
    size_t packedSize;
    size_t position = 0;
    size_t produced = 0;
    size_t bound;
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> room;
};

// Enough output to see the contract kept, short of slow units.
inline constexpr size_t ENOUGH_OUTPUT = size_t{8} << 20;

inline uint16_t readPiece(void* at, uint16_t ask, const uint8_t** chunk, uint16_t* count) {
    Feed& feed = *static_cast<Feed*>(at);
    size_t size = feed.pieces.maxChunk == 0 ? feed.packedSize - feed.position
                                            : feed.pieces.next(feed.pieces.maxChunk);
    if (size > ask) size = ask;
    feed.chunk = std::vector<uint8_t>(feed.packed + feed.position, feed.packed + feed.position + size);
    feed.position += size;
    *chunk = feed.chunk.data();
    *count = static_cast<uint16_t>(size);
    return 0;
}

inline uint8_t* roomPiece(void* at, uint16_t* room) {
    Feed& feed = *static_cast<Feed*>(at);
    *room = static_cast<uint16_t>(feed.pieces.next(feed.pieces.maxRoom));
    feed.room = std::vector<uint8_t>(*room);
    return feed.room.data();
}

inline uint16_t checkPiece(void* at, const StepRecord& step, const uint8_t*) {
    Feed& feed = *static_cast<Feed*>(at);
    if (checkStep(step) != STEP_KEPT_CONTRACT) __builtin_trap();
    feed.produced += step.produced;
    if (feed.produced > feed.bound) __builtin_trap();
    return feed.produced > ENOUGH_OUTPUT ? 1 : 0;
}

// Runs until the step finishes, or quietly stops once ENOUGH_OUTPUT came
// out; traps on a broken contract or on more output than bound.
inline void feedExpander(ExpanderStep step, uint8_t* state, const uint8_t* packed, size_t packedSize,
                         Pieces pieces, size_t bound) {
    if (pieces.state == 0) pieces.state = 1;
    Feed feed{pieces, packed, packedSize, 0, 0, bound, {}, {}};
    const Feeder feeder{.step = step,
                        .state = state,
                        .packedSize = static_cast<uint32_t>(packedSize),
                        .inputSize = 0xFFFF,
                        .window = nullptr,
                        .windowSize = 0,
                        .callbacks = {.context = &feed,
                                      .read = readPiece,
                                      .flush = nullptr,
                                      .stepped = checkPiece,
                                      .room = roomPiece}};
    FeedingLoop loop{};
    feedMember(feeder, loop);
}

// One expander run twice on every call, its machine alone (the fast paths
// switched off) on one block and the normal path on another, with the same
// input and room: a call at which the two differ in result, bytes consumed
// or bytes written traps.
struct SideBySide {
    ExpanderStep step;
    uint8_t* machine;
    uint8_t* normal;
};

inline uint16_t sideBySideStep(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                               uint16_t* outputRoom, uint8_t* pair, uint16_t lastChunk) {
    const SideBySide& both = *reinterpret_cast<const SideBySide*>(pair);
    const uint16_t handed = *inputCount;
    const uint16_t room = *outputRoom;
    const uint16_t result = both.step(input, inputCount, output, outputRoom, both.normal, lastChunk);
    std::vector<uint8_t> machineOut(room);
    uint16_t machineIn = handed;
    uint16_t machineRoom = room;
    fastPathsAllowed = false;
    const uint16_t machineResult =
        both.step(input, &machineIn, machineOut.data(), &machineRoom, both.machine, lastChunk);
    fastPathsAllowed = true;
    if (machineResult != result || machineIn != *inputCount || machineRoom != *outputRoom ||
        std::memcmp(machineOut.data(), output, machineRoom) != 0) {
        __builtin_trap();
    }
    return result;
}

// feedExpander with the member run side by side; both blocks laid out alike.
inline void feedSideBySide(ExpanderStep step, uint8_t* machine, uint8_t* normal,
                           const uint8_t* packed, size_t packedSize, Pieces pieces, size_t bound) {
    SideBySide both{step, machine, normal};
    feedExpander(sideBySideStep, reinterpret_cast<uint8_t*>(&both), packed, packedSize, pieces, bound);
}

}  // namespace vx::fuzz
