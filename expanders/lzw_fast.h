// The LZW expander's fast path; lzw_fast.cpp says when the machine enters
// it and what it hands back. Not built with VELDORAX_PLAIN_EXPANDERS.
#pragma once

#ifndef VELDORAX_PLAIN_EXPANDERS

#include <cstdint>

#include "expanders/lzw_state.h"

namespace vx {

// From LZW_RESUME_CODE_READY, with the call's counts; returns the mode in
// which the machine goes on, the working record and counts brought up to date.
uint16_t lzwFast(LzwState& s, LzwWorkRecord& w, unsigned& remaining, uint8_t*& out,
                 unsigned& room);

}  // namespace vx

#endif
