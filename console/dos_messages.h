// Messages for DOS errors and for a lack of memory.
#pragma once

#include <cstdint>

namespace vx {

// Codes outside DOS's own that the error table knows.
inline constexpr uint16_t ERROR_DISK_READ = 100;
inline constexpr uint16_t ERROR_DISK_FULL = 101;

// The message the error table gives for the low byte of code.
const char* dosErrorMessage(uint16_t code);

// Sets ExitCode to 7 and writes the table's message.
void reportDosError(uint16_t code);

// Writes "Insufficient Memory" and raises ExitCode to at least 2.
void reportNoMemory();

}  // namespace vx
