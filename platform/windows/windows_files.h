// Open files: DOS handles over Windows handles.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// A DOS handle for an open Windows file; DOS_TOO_MANY_OPEN_FILES (and the
// file closed) when the table is full.
DosResult keepHandle(HANDLE file);

DosResult windowsOpenFile(DosServices* self, const char* path, uint8_t accessMode);
DosResult windowsReadFile(DosServices* self, uint16_t handle, uint8_t* buffer, uint16_t count);
DosResult windowsWriteFile(DosServices* self, uint16_t handle, const uint8_t* buffer, uint16_t count);
DosPosition windowsMoveFilePointer(DosServices* self, uint16_t handle, int32_t distance, uint8_t method);
DosResult windowsCloseFile(DosServices* self, uint16_t handle);
DosResult windowsSetFileDateTime(DosServices* self, uint16_t handle, uint16_t date, uint16_t time);

}  // namespace vx
