// Console output and the keys for the prompt.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Looks once whether standard input is the keyboard.
void configureDosConsole();

// 02h.
void dosDisplayChar(DosServices* self, uint8_t character);

// 40h on handle 1 or 2.
void dosWriteConsole(DosServices* self, ConsoleStream stream, const uint8_t* bytes, uint16_t count);

// The DOS console: every byte through 02h.
ConsoleTraits dosConsoleTraits(DosServices* self);

// 08h from the keyboard. From a file or a pipe, 08h cannot tell the end of
// the input, so one byte is read with 3Fh from handle 0: the end gives
// KEY_INPUT_ENDED.
uint16_t dosReadKey(DosServices* self);

}  // namespace vx
