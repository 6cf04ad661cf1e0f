// The target folder on DOS: made when it is not there (39h, with the folders
// above it). Nothing is held: DOS runs one program at a time, so nothing
// renames the folder between two members.
#pragma once

#include "platform/dos_services.h"

namespace vx {

DosResult dosHoldFolder(DosServices* self, const char* folder, const char* prefix);

}  // namespace vx
