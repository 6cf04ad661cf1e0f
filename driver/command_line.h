// The command line: options, each beginning with the host's switch
// character, anywhere among the words (short ones may share a word, as -yq);
// one folder word; a doubled switch character alone ends the options.
#pragma once

#include <cstdint>

#include "driver/run_options.h"

namespace vx {

inline constexpr uint16_t TARGET_PREFIX_SIZE = 80;

// The target folder word as a prefix for member names: separator appended
// unless it ends in one (or, where drives are written with a colon, as C:,
// in a colon). Returns 0 when it does not fit the 80 bytes (and leaves the
// prefix empty).
uint16_t makeTargetPrefix(const char* word, char separator, bool colonEndsDrive, char* targetPrefix);

// Reads the command words into options and targetPrefix (80 bytes). A word
// that cannot be taken (an unknown option, options that contradict each
// other, a second folder, a folder name too long) is said in one line, and
// the result is 0: nothing is to be done.
uint16_t readCommandLine(RunOptions& options, char* targetPrefix);

// The line that says what is wrong with the command line (at most one).
void reportCommandLineError();

}  // namespace vx
