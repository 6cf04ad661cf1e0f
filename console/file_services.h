// Opening files with their failures reported, and the file position query.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// What the open and create wrappers return when DOS refused.
inline constexpr uint16_t INVALID_HANDLE = 0xFFFF;

// What follows an open or create: the handle on success; on a
// DOS code below 6 "Could not open " and the name; from 6 on the error
// table's message (ExitCode 7). INVALID_HANDLE on failure.
uint16_t reportOpenFailure(DosResult outcome, const char* name);

// Opens an existing file for reading (the program's own file, which it
// never writes).
uint16_t openFile(const char* name);

// The current position of an open file.
uint32_t currentPosition(uint16_t handle);

}  // namespace vx
