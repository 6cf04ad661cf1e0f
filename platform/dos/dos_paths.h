// What the DOS layer checks in a path before DOS sees it.
#pragma once

#include <cstdint>

#include "platform/dos/dos_registers.h"

namespace vx {

// DOS would take '?' and '*' as a pattern (4Eh) or answer them differently
// per call; no file can bear them, so every call refuses them alike, as a
// path that cannot be found.
bool hasWildcard(const char* path);

// DS:DX set to pointer (a path, a buffer).
DosRegisters registersPointingAt(const void* pointer);

bool sameText(const char* a, const char* b);

// Copies text (NUL included) into buffer of size bytes; false if it does not fit.
bool copyText(char* buffer, uint16_t size, const char* text);

}  // namespace vx
