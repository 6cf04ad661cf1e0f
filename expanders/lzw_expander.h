// Methods 8 and 9: LZW with codes in groups, optional run-length stage.
#pragma once

#include <cstdint>

#include "expanders/lzw_state.h"

namespace vx {

// Size of the LZW state in the state block (never above STATE_BLOCK_SIZE).
uint16_t lzwStateSize();

// Start of a member: maxWidth is the member's maximum code width (0 to 13),
// runLength nonzero turns the run-length stage on (method 8).
void lzwInit(uint8_t* state, uint16_t maxWidth, uint16_t runLength);

// One step of the expander contract.
uint16_t lzwExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk);

}  // namespace vx
