// The compiled code addresses all memory as 32-bit offsets from the
// program's segment (big real mode); DOS wants segment and offset.
#pragma once

#include <cstdint>

namespace vx {

struct FarAddress {
    uint16_t segment;
    uint16_t offset;  // below 16: a segment reaches 64 KiB - 16 bytes from it
};

// Remembers the segment that every offset counts from (the PSP's).
void setProgramSegment(uint16_t segment);
uint16_t programSegmentValue();

FarAddress farAddressOf(const void* pointer);

// Offset 0 of segment as a pointer; one below the program's wraps around
// 4 GiB, which the 32-bit address arithmetic undoes.
uint8_t* pointerToSegment(uint16_t segment);

}  // namespace vx
