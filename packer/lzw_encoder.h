// LZW coding as methods 8 and 9 store it: codes from 9 bits wide up to a
// chosen maximum, packed least significant bit first in groups of eight
// codes, the clear code 256, no end code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "packer/parsing.h"
#include "packer/trial_watch.h"

namespace vx::pack {

// What an encoding did, for tests and for the packing tool's report.
struct LzwEncodeStats {
    size_t codes = 0;                    // every code written, clear codes included
    size_t clears = 0;                   // clear codes written
    size_t clearsMidGroup = 0;           // clear codes that cut their group short
    size_t codesWithFullDictionary = 0;  // codes written while no entry could be made
    unsigned widestCode = 0;             // widest code width used
};

// When to start the dictionary afresh. Once it is full, the input is looked
// at in windows of windowBytes; a window whose ratio (input bytes per output
// bit) falls more than margin below the ratio of the whole stretch since the
// last clear, its narrow-code growth phase included, says that a fresh
// dictionary would do better. Shorter windows clear text on mere noise in its
// ratio; longer ones react late to data that has changed. The default does
// well on most data; the best effort tries a few others.
struct ClearRule {
    size_t windowBytes = 2048;
    double margin = 0.01;
};

// The code stream for data with codes of at most maxWidth bits (0 to 13;
// throws std::invalid_argument above). Below 9 no entry is ever made and
// every code is a 9-bit byte value; at 9 the codes still grow to 10 bits.
// Once the dictionary is full, a clear code starts it afresh as the default
// ClearRule says.
// watch, when given, follows how far into data the encoding has come; when
// it says the trial can no longer win, the result is empty.
std::vector<uint8_t> encodeLzw(std::span<const uint8_t> data, unsigned maxWidth,
                               LzwEncodeStats* stats = nullptr, TrialWatch* watch = nullptr);

// Method 8: the width byte, then the LZW code stream of the run-length coded data.
std::vector<uint8_t> packMethod8(std::span<const uint8_t> data, unsigned maxWidth = 12);
// The same from data already run-length coded (encodeRunLength), which
// several trials then share.
std::vector<uint8_t> packMethod8FromRuns(std::span<const uint8_t> runs, unsigned maxWidth,
                                         TrialWatch* watch = nullptr, Parsing parsing = Parsing::Greedy,
                                         ClearRule clears = {});

// Method 9: LZW with codes of at most 13 bits, no run-length stage.
std::vector<uint8_t> packMethod9(std::span<const uint8_t> data, TrialWatch* watch = nullptr,
                                 Parsing parsing = Parsing::Greedy, ClearRule clears = {});

// The code stream for data, greedily parsed, with a clear code at the first
// code boundary at or past each of clearPoints (ascending), and nowhere else;
// behind what out holds (method 8's width byte, say).
std::vector<uint8_t> encodeLzwClearingAt(std::span<const uint8_t> data, unsigned maxWidth,
                                         const std::vector<size_t>& clearPoints, LzwEncodeStats* stats = nullptr,
                                         TrialWatch* watch = nullptr, std::vector<uint8_t> out = {});

}  // namespace vx::pack
