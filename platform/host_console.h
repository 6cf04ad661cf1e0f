// Console output and key input with echo.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"
#include "platform/host_platform.h"

namespace vx {

// Where output goes and keys come from, and in which form output leaves;
// whether each is a terminal is decided here, once.
void configureConsole(int consoleDescriptor, int keyboardDescriptor, ConsoleEncoding encoding);

void hostDisplayChar(DosServices* self, uint8_t character);
uint16_t hostReadKeyWithEcho(DosServices* self);

// Ends the line that a terminal console stands in, so that what the shell
// writes next starts on a line of its own. Async-signal-safe.
void endConsoleLine();

}  // namespace vx
