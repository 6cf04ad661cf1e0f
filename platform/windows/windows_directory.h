// Names in folders: delete, rename, replace, look-ups, and the member names
// Windows cannot hold.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

DosResult windowsDeleteFile(DosServices* self, const char* path);
DosResult windowsRenameFile(DosServices* self, const char* from, const char* to);
DosResult windowsReplaceFile(DosServices* self, const char* from, const char* to);
DosResult windowsFindFirstFile(DosServices* self, const char* path, uint16_t attributes);
DosResult windowsGetFileAttributes(DosServices* self, const char* path);
uint16_t windowsRefusesName(DosServices* self, const char* name);

}  // namespace vx
