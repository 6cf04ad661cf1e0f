// The DOS services over INT 21h, for the real-mode program.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Takes the program's memory, reads the command tail, installs the handlers
// and returns the table. pspSegment: the program segment prefix, as DOS
// gave it in DS at the entry.
DosServices* startDosPlatform(uint16_t pspSegment);

}  // namespace vx
