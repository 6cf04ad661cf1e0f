// What the help option shows.
#pragma once

#include <cstdint>

namespace vx {

// The program, its options (with the host's switch character) and the exit
// codes.
void writeHelp();

// The program as it was called, else its file's name.
void writeProgramName();

// The program and its release, one line.
void writeVersion();

// How many members the archive holds, or that it could not be read.
void writeMemberCount(bool archiveRead, uint32_t members);

}  // namespace vx
