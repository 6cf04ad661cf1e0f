// Console output and key input, on a Windows console or through
// redirected handles.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// On a console, characters go out through the wide-character calls as the
// DOS screen draws them; to a pipe or file the core writes as on a Unix host
// (its own UTF-8, messages on standard error), or, when dosBytes, the DOS
// bytes unchanged. Keys come from the console one at a time, unechoed by it,
// or from redirected input byte by byte.
void configureWindowsConsole(bool dosBytes);

void windowsDisplayChar(DosServices* self, uint8_t character);
void windowsWriteConsole(DosServices* self, ConsoleStream stream, const uint8_t* bytes, uint16_t count);
ConsoleTraits windowsConsoleTraits(DosServices* self);
uint16_t windowsReadKey(DosServices* self);

// Ends the line that a console stands in, so that what the shell writes
// next starts on a line of its own.
void endConsoleLine();

// Puts back the console's input mode.
void restoreWindowsConsole();

}  // namespace vx
