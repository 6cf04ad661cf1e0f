// Method 10: adaptive LZW with recycled entries and two item layouts.
#pragma once

#include <cstdint>

namespace vx {

// 40,214: the size of the adaptive state, which sizes the state block.
uint16_t adaptiveStateSize();

// Start of a member.
void adaptiveInit(uint8_t* state);

// One step of the expander contract.
uint16_t adaptiveExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                        uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk);

}  // namespace vx
