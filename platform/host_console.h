// Console output, on standard output and standard error, and key input.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Where output, messages and keys go and come from, and the style the core
// is to write in; whether each is a terminal, and what the locale's
// character set is, is decided here, once.
void configureHostConsole(int outputDescriptor, int errorDescriptor, int keyboardDescriptor,
                          ConsoleStyle style);

void hostDisplayChar(DosServices* self, uint8_t character);
void hostWriteConsole(DosServices* self, ConsoleStream stream, const uint8_t* bytes, uint16_t count);
ConsoleTraits hostConsoleTraits(DosServices* self);
uint16_t hostReadKey(DosServices* self);

// Ends a line left open on a terminal, so that what the shell writes next
// starts on a line of its own. Async-signal-safe.
void endConsoleLine();

}  // namespace vx
