// The DOS services over INT 21h, for the real-mode program.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Raises the segment limits, reads the command tail, installs the handlers
// and returns the table.
DosServices* startDosPlatform();

}  // namespace vx
