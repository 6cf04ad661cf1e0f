// DOS paths as Windows paths, and the program's own file.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"
#include "platform/windows/windows_text.h"

namespace vx {

// Notes the running program's file (GetModuleFileNameW's path); false when
// Windows cannot tell it.
bool findOwnFile();

// The own file's path in DOS characters (a character code page 437 lacks
// as '?'), as programPath gives it.
DosResult windowsProgramPath(DosServices* self, char* buffer, uint16_t size);

// The Windows path for a DOS path: the own file's true path for the text
// that windowsProgramPath gave, else the path in UTF-16 in buffer. nullptr
// when it does not fit.
const wchar_t* widePath(const char* dosPath, wchar_t (&buffer)[WIDE_PATH_SIZE]);

}  // namespace vx
