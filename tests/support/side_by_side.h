// One expander run twice on every call: its machine alone (the fast paths
// switched off) on one state block, and the normal path on another, with
// the same input and the same room. The first call at which the two differ
// in result, bytes consumed or bytes written fails the test; from then on
// the normal path runs alone.
#pragma once

#include <cstdint>
#include <vector>

#include "expanders/expander_contract.h"
#include "tests/support/expander_harness.h"

namespace vx::test {

class SideBySide {
public:
    // Both blocks start as copies of block: lay it out (leftovers, a member
    // started) before.
    SideBySide(ExpanderStep step, const std::vector<uint8_t>& block);

    // The step to hand to runExpander.
    BoundStep bound();

    bool differed() const { return differed_; }
    size_t calls() const { return calls_; }

private:
    uint16_t call(const uint8_t* input, uint16_t* inputCount, uint8_t* output, uint16_t* outputRoom,
                  uint16_t lastChunk);

    ExpanderStep step_;
    std::vector<uint8_t> machine_;
    std::vector<uint8_t> normal_;
    bool differed_ = false;
    size_t calls_ = 0;
};

}  // namespace vx::test
