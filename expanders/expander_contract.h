// What every expander shares: the run-length marker, the size of the state
// block, the working-record copy and the shape of one expansion step.
//
// A step is handed the packed bytes not yet consumed (inputCount of them,
// possibly 0) and some output room (outputRoom, never 0). It consumes what it
// can, writes at most the room, stores both counts back and returns 1 once
// the member's output is complete, 0 when it needs more input or more room.
// Bytes not consumed are handed over again, first, unmoved and at the same
// address. lastChunk (low 8 bits tested) says no packed bytes follow.
#pragma once

#include <cstdint>

namespace vx {

inline constexpr uint8_t REPEAT_MARKER = 0x90;

// The one state block lent to whichever expander runs; the adaptive
// expander's state is the largest and sizes it.
inline constexpr uint16_t STATE_BLOCK_SIZE = 40214;

// Block copy between two far addresses: one byte first when count is odd,
// then 16-bit words in rising address order.
void copyWorkingRecord(void* destination, const void* source, uint16_t count);

using ExpanderStep = uint16_t (*)(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                                  uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk);

}  // namespace vx
