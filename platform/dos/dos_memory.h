// Memory blocks (48h, 4Ah) inside the data segment's 64 KiB window: the
// program's own DOS block is grown over the window at start, and the blocks
// the core asks for are carved from it behind the stack, so that every one
// lies where the compiled code's 16-bit-safe offsets reach it.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Grows the program's block up to the window's end, or as far as DOS lets it.
void startDosMemory();

// A block from the window; refused (8, with what is left) when it would not
// fit, so the core's largest-free-block question gets the window's answer.
DosResult dosAllocateMemory(DosServices* self, uint16_t paragraphs);

// The program's own block keeps the window, whatever size is asked for; no
// other block can be resized.
DosResult dosResizeMemory(DosServices* self, uint16_t segment, uint16_t paragraphs);

uint8_t* dosSegmentAddress(DosServices* self, uint16_t segment);
uint16_t dosProgramSegment(DosServices* self);

}  // namespace vx
