// File services over host descriptors: open, read, write, seek,
// close and time stamp. Handles are the host descriptors.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

DosResult hostOpenFile(DosServices* self, const char* path, uint8_t accessMode);
DosResult hostReadFile(DosServices* self, uint16_t handle, uint8_t* buffer, uint16_t count);
DosResult hostWriteFile(DosServices* self, uint16_t handle, const uint8_t* buffer,
                        uint16_t count);
DosPosition hostMoveFilePointer(DosServices* self, uint16_t handle, int32_t distance,
                                uint8_t method);
DosResult hostCloseFile(DosServices* self, uint16_t handle);
DosResult hostSetFileDateTime(DosServices* self, uint16_t handle, uint16_t date, uint16_t time);

// The result for a freshly opened descriptor: its handle, or error 4 (and
// the descriptor closed) when it does not fit a handle.
DosResult handleResult(int descriptor);

// openat(2), retried on EINTR.
int openRetrying(int folder, const char* path, int flags, unsigned mode = 0);

}  // namespace vx
