#include "console/dos_messages.h"

#include "console/console_text.h"
#include "console/exit_code.h"
#include "platform/dos_services.h"

namespace vx {

namespace {

struct ErrorMessage {
    uint8_t code;
    const char* message;
};

// Searched in order; code 0 ends the table, and its message is the default.
constexpr ErrorMessage DOS_ERROR_TABLE[] = {
    {DOS_INVALID_DRIVE, "Invalid drive"},
    {ERROR_DISK_READ, "Disk read error"},
    {ERROR_DISK_FULL, "Disk full or write error"},
    {0, "Disk Error"},
};

}  // namespace

const char* dosErrorMessage(uint16_t code) {
    const auto wanted = static_cast<uint8_t>(code);
    for (const ErrorMessage& entry : DOS_ERROR_TABLE) {
        // Equality first, so code 0 also meets the default.
        if (entry.code == wanted || entry.code == 0) return entry.message;
    }
    // Not reached: the table ends with code 0.
    return DOS_ERROR_TABLE[sizeof DOS_ERROR_TABLE / sizeof DOS_ERROR_TABLE[0] - 1].message;
}

void reportDosError(uint16_t code) {
    const MessageScope message;
    ExitCode = 7;
    writeLine(dosErrorMessage(code));
}

void reportNoMemory() {
    const MessageScope message;
    writeLine("Insufficient Memory");
    raiseExitCode(2);
}

}  // namespace vx
