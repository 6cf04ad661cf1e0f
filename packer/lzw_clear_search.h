// Where an LZW code stream's clear codes go, chosen by search instead of by
// watching the ratio as it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "packer/trial_watch.h"

namespace vx::pack {

struct ClearPlan {
    std::vector<size_t> points;  // input positions, ascending, for encodeLzwClearingAt
    size_t bytes = 0;            // the size of the code stream they give
};

// Candidate clears lie about every CLEAR_SPACING bytes of input, each moved
// on to the first code boundary at which the clear is the eighth code of its
// group, so that no group is cut short. A dynamic programme over them finds
// the plan of least bits for greedy parsing with codes of at most maxWidth
// bits (9 to 13); a stretch between two clears is followed from its start up
// to SEARCH_REACH bytes past where its dictionary fills, or SEARCH_LONGEST
// bytes, and farther only while it seems the cheapest way on (so that a
// dictionary that keeps paying runs on unbroken). bytes is exact: encodeLzwClearingAt writes
// that many.
// watch, when given, is only told how far the search has come.
ClearPlan searchClearPoints(std::span<const uint8_t> data, unsigned maxWidth, TrialWatch* watch = nullptr);

// Method 8 (the width byte, then the codes of data already run-length
// coded) and method 9, with the clears that search places. watch: as for
// the other packings.
std::vector<uint8_t> packMethod8ClearingBySearch(std::span<const uint8_t> runs, unsigned maxWidth,
                                                 TrialWatch* watch = nullptr);
std::vector<uint8_t> packMethod9ClearingBySearch(std::span<const uint8_t> data, TrialWatch* watch = nullptr);

constexpr size_t CLEAR_SPACING = 1024;
constexpr size_t SEARCH_REACH = 32 * 1024;
constexpr size_t SEARCH_LONGEST = 256 * 1024;
constexpr size_t SEARCH_BEYOND_REACH = 16;

}  // namespace vx::pack
