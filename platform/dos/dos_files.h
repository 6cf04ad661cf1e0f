// The handle and directory services of the table over INT 21h.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// accessMode runs from 0 to DOS_OPEN_READ_WRITE; a returned handle is never 0xFFFF.
DosResult dosOpenFile(DosServices* self, const char* path, uint8_t accessMode);
DosResult dosReadFile(DosServices* self, uint16_t handle, uint8_t* buffer, uint16_t count);
// A count of 0 writes nothing and returns success.
DosResult dosWriteFile(DosServices* self, uint16_t handle, const uint8_t* buffer, uint16_t count);
// method runs from 0 to DOS_SEEK_END; the value is the new position.
DosPosition dosMoveFilePointer(DosServices* self, uint16_t handle, int32_t distance,
                               uint8_t method);
DosResult dosCloseFile(DosServices* self, uint16_t handle);
DosResult dosDeleteFile(DosServices* self, const char* path);
DosResult dosSetFileDateTime(DosServices* self, uint16_t handle, uint16_t date, uint16_t time);
// Reports only whether a match exists; the search record is not kept.
DosResult dosFindFirstFile(DosServices* self, const char* path, uint16_t attributes);
// On success the value holds the attribute bits.
DosResult dosGetFileAttributes(DosServices* self, const char* path);

}  // namespace vx
