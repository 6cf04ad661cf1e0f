// Console output and the keys for the prompt.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// Looks once whether standard input is the keyboard.
void configureDosConsole();

// 02h.
void dosDisplayChar(DosServices* self, uint8_t character);

// 01h from the keyboard. From a file or a pipe, 01h cannot tell the end of
// the input, so one byte is read with 3Fh from handle 0 and echoed with 02h:
// the end gives KEY_INPUT_ENDED.
uint16_t dosReadKeyWithEcho(DosServices* self);

}  // namespace vx
