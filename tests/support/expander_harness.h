// Drives an expander step through the feeding engine, with chosen or random
// chunk sizes and room, and checks the calling contract on every step.
// Every chunk and every piece of room is its own exactly sized heap block, so
// that a read or write outside them trips AddressSanitizer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "expanders/expander_contract.h"

namespace vx::test {

// One step with the state block already bound.
using BoundStep = std::function<uint16_t(const uint8_t* input, uint16_t* inputCount,
                                         uint8_t* output, uint16_t* outputRoom,
                                         uint16_t lastChunk)>;

struct Feeding {
    // Sizes of the successive chunks; the last one repeats. 0 stands for "all
    // that is left" (up to 65,535).
    std::vector<size_t> chunkSizes{0};
    // Room offered per step; the last one repeats.
    std::vector<uint16_t> rooms{4096};
    // When nonzero, chunk sizes are drawn from 1..maxRandomChunk and rooms
    // from minRandomRoom..maxRandomRoom with this seed instead.
    uint32_t randomSeed = 0;
    size_t maxRandomChunk = 0;
    uint16_t minRandomRoom = 1;
    uint16_t maxRandomRoom = 4096;
};

struct ExpansionRun {
    std::vector<uint8_t> output;
    std::vector<StepRecord> steps;
    bool finished = false;         // a step returned 1
    size_t packedConsumed = 0;     // bytes of the packed data counted as consumed
};

// Runs until the step returns 1 (or a contract violation or the output
// limit stops it; violations are reported as test failures).
ExpansionRun runExpander(const BoundStep& step, std::span<const uint8_t> packed,
                         const Feeding& feeding, size_t outputLimit = 64u << 20);

// Feedings used throughout: everything at once with ample room; one byte per
// chunk; little room.
Feeding wholeFeeding(uint16_t room = 4096);
Feeding bytewiseFeeding(uint16_t room = 4096);
Feeding randomFeeding(uint32_t seed, size_t maxChunk = 300, uint16_t minRoom = 1,
                      uint16_t maxRoom = 4096);

}  // namespace vx::test
