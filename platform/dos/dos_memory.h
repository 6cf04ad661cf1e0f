// DOS memory blocks (48h, 4Ah) and their addresses in big real mode.
#pragma once

#include "platform/dos_services.h"

namespace vx {

DosResult dosAllocateMemory(DosServices* self, uint16_t paragraphs);

// The program's own block is never made smaller than its image, data and
// stack: the core asks for the 16 KiB the program once needed.
DosResult dosResizeMemory(DosServices* self, uint16_t segment, uint16_t paragraphs);

uint8_t* dosSegmentAddress(DosServices* self, uint16_t segment);
uint16_t dosProgramSegment(DosServices* self);

}  // namespace vx
