// The compiled code addresses memory as offsets into the data segment
// (DS = ES = SS), every one below 64 KiB; DOS wants segment and offset.
#pragma once

#include <cstdint>

namespace vx {

struct FarAddress {
    uint16_t segment;
    uint16_t offset;  // below 16: a segment reaches 64 KiB - 16 bytes from it
};

// Remembers the program's segments: its PSP, its code (CS) and its data.
void setProgramSegments(uint16_t psp, uint16_t code, uint16_t data);
uint16_t pspSegmentValue();
uint16_t codeSegmentValue();
uint16_t dataSegmentValue();

FarAddress farAddressOf(const void* pointer);

// Offset 0 of segment as a pointer; only for segments inside the data
// segment's first 64 KiB (the memory blocks), which dos_memory hands out.
uint8_t* pointerToSegment(uint16_t segment);

// A byte anywhere below 1 MiB (the PSP, the environment), read through a
// segment register of its own.
extern "C" uint8_t readFarByte(uint16_t segment, uint16_t offset);

}  // namespace vx
