// Method 10: run-length coding, then adaptive LZW items chosen greedily, or
// by their cost, against a dictionary that follows the expander's own step
// for step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "packer/parsing.h"
#include "packer/trial_watch.h"

namespace vx::pack {

// What the dictionary went through while packing.
struct AdaptiveEncoderStats {
    size_t switchesToShared = 0;
    size_t switchesToFlagged = 0;
    size_t recycledEntries = 0;
};

// The packed bytes of a method-10 member holding data, without an end item.
std::vector<uint8_t> packMethod10(std::span<const uint8_t> data, AdaptiveEncoderStats* stats = nullptr,
                                  Parsing parsing = Parsing::Greedy);
// The same from data already run-length coded (encodeRunLength); watch,
// when given, follows how far into runs the packing has come, and when it
// says the trial can no longer win, the result is empty.
std::vector<uint8_t> packMethod10FromRuns(std::span<const uint8_t> runs,
                                          AdaptiveEncoderStats* stats = nullptr,
                                          TrialWatch* watch = nullptr, Parsing parsing = Parsing::Greedy);

}  // namespace vx::pack
