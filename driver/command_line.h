// The command line: options first, each beginning with the host's switch
// character, then the target folder; later words are not looked at.
#pragma once

#include <cstdint>

#include "driver/run_options.h"

namespace vx {

inline constexpr uint16_t TARGET_PREFIX_SIZE = 80;

// The target folder word as a prefix for member names: a backslash appended
// unless it ends in a backslash or colon. Returns 0 when it does not fit the
// 80 bytes (and leaves the prefix empty).
uint16_t makeTargetPrefix(const char* word, char* targetPrefix);

// Reads the command words into options and targetPrefix (80 bytes). On a
// word that cannot be taken (an unknown option, a folder name too long) it
// says so on the console and returns 0.
uint16_t readCommandLine(RunOptions& options, char* targetPrefix);

}  // namespace vx
