// Services on directory entries: delete, rename, replace, the existence test
// and the attributes.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

DosResult hostDeleteFile(DosServices* self, const char* path);
DosResult hostRenameFile(DosServices* self, const char* from, const char* to);
DosResult hostReplaceFile(DosServices* self, const char* from, const char* to);
DosResult hostFindFirstFile(DosServices* self, const char* path, uint16_t attributes);
DosResult hostGetFileAttributes(DosServices* self, const char* path);

}  // namespace vx
