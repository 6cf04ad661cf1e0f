// The DOS services over Win32.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Finds the program's own file, splits the command line, sets up the
// console, hooks Ctrl-C and the console's close, and lays out the memory
// arena with the program's block owning all of it.
DosServices* startWindowsPlatform();

}  // namespace vx
