// Sizing and allocating the large far buffers from the free memory.
#pragma once

#include <cstdint>

namespace vx {

inline constexpr uint16_t PARAGRAPH_SIZE = 16;

struct FarBuffer {
    uint16_t size;     // bytes; 0 when no buffer could be had (already reported)
    uint16_t segment;
};

// Takes about 1/divisor of the largest free block, leaving 375 paragraphs of
// that share untaken, in steps of 32 paragraphs, from 64 to 4,064 paragraphs.
FarBuffer allocateBuffer(uint16_t divisor);

}  // namespace vx
