// Console output and key input with echo.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Where output goes and keys come from; whether each is a terminal is
// decided here, once.
void configureConsole(int consoleDescriptor, int keyboardDescriptor);

void hostDisplayChar(DosServices* self, uint8_t character);
uint16_t hostReadKeyWithEcho(DosServices* self);

}  // namespace vx
