// The adaptive expander's fast path; adaptive_fast.cpp says when the machine
// enters it and what it hands back. Not built with VELDORAX_PLAIN_EXPANDERS.
#pragma once

#ifndef VELDORAX_PLAIN_EXPANDERS

#include <cstdint>

#include "expanders/adaptive_state.h"

namespace vx {

// Input bytes in hand for an item to come from one load: at most 7 used
// bits of the current byte, a flag bit and 13 value bits.
inline constexpr unsigned ADAPTIVE_FAST_INPUT = 4;

// From RESUME_NEXT_ITEM, with the call's counts; returns the mode in which
// the machine goes on, the working record and counts brought up to date.
uint16_t adaptiveFast(AdaptiveState& s, AdaptiveWorkRecord& w, const uint8_t*& in,
                      unsigned& remaining, uint8_t*& out, unsigned& room);

}  // namespace vx

#endif
