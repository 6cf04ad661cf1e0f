// The recycling search of the adaptive expander, byte by byte: once the
// table is full, the slot that a new entry takes. The machine uses it; the
// fast path's forms, sixteen counters a step (adaptive_recycling_sse2.h),
// must find what it finds.
#pragma once

#include <cstdint>

namespace vx {

// Circular search from the entry after position: the first entry with the
// smallest counter, passing each one down by 1 (0 wraps to 255), up to the
// first counter that reaches 0 (one that was 1) or once round the table,
// the start entry last. position is where the search begins and, on return,
// where it stopped. The slot found gets the counter of a new entry.
unsigned recycleSlot(uint8_t* usage, unsigned& position);

}  // namespace vx
