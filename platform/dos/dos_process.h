// The program's place in DOS: its command tail, its own path, the handlers
// it installs and how it ends.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Reads the command tail and the DOS version and installs the Ctrl-C and
// critical-error handlers. Runs before anything else touches the PSP.
void startDosProcess();

DosResult dosProgramPath(DosServices* self, char* buffer, uint16_t size);
const char* dosCommandWord(DosServices* self, uint16_t index);
char dosSwitchCharacter(DosServices* self);
// DOS keeps no name as called: nullptr.
const char* dosProgramName(DosServices* self);
char dosPathSeparator(DosServices* self);
[[noreturn]] void dosTerminate(DosServices* self, uint8_t returnCode);

}  // namespace vx
