// The folder that the members go to, taken once before the first member.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Makes the folder with the folders above it where it is missing, and holds
// it open without leave to delete: while the program runs, no other program
// can rename or remove it, so every path in it stays in it.
DosResult windowsHoldFolder(DosServices* self, const char* folder, const char* prefix);

}  // namespace vx
