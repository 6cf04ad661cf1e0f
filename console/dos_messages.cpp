#include "console/dos_messages.h"

#include "console/console_text.h"
#include "driver/extraction_context.h"

namespace vx {

namespace {

// Entries one after another: a code byte, then its NUL-terminated message.
// Code 0 ends the table; its message is the default.
const char dosErrorTable[] =
    "\x0F" "Invalid drive\0"
    "\x64" "Disk read error\0"
    "\x65" "Disk full or write error\0"
    "\x00" "Disk Error";

}  // namespace

const char* dosErrorMessage(uint16_t code) {
    const auto wanted = static_cast<uint8_t>(code);
    const char* entry = dosErrorTable;
    while (true) {
        const auto entryCode = static_cast<uint8_t>(*entry);
        const char* message = entry + 1;
        // Equality first, so code 0 also meets the default.
        if (entryCode == wanted || entryCode == 0) return message;
        while (*message != '\0') ++message;
        entry = message + 1;
    }
}

void reportDosError(uint16_t code) {
    context.ExitCode = 7;
    writeLine(dosErrorMessage(code));
}

void reportNoMemory() {
    writeLine("Insufficient Memory");
    raiseExitCode(2);
}

}  // namespace vx
