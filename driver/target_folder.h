// The folder the members go to, taken once before the first member.
#pragma once

#include <cstdint>

namespace vx {

// The folder that targetPrefix puts members into, as the command line named
// it: the prefix without the separator that was put behind the word.
void targetFolderOf(const char* targetPrefix, char* folder);

// Takes the folder for the run, making it (and the folders above it) when it
// is not there, which it says once. 0 when it cannot be used: one message
// with the reason, ExitCode at least 1, and no member is to be tried.
uint16_t holdTargetFolder(const char* targetPrefix);

}  // namespace vx
