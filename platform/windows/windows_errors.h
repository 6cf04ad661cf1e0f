// Windows error codes as the DOS codes the core knows.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// The DOS code for a Windows error code (GetLastError's).
uint16_t dosErrorFromWindows(uint32_t error);

// The failed call's result: the DOS code for GetLastError's.
DosResult lastError();

// Whether a failed write means the disk (or the user's quota) is full.
bool isDiskFull(uint32_t error);

}  // namespace vx
