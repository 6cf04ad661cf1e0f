// The program's entry and its one loop, the archive walk.
#pragma once

#include <cstdint>

namespace vx {

inline constexpr uint16_t TARGET_PREFIX_SIZE = 80;

// Takes the first word of the command tail (the bytes from offset 0x81 of
// the program segment prefix, ended by 0x0D) into targetPrefix (80 bytes),
// with a backslash appended unless it ends in a backslash or colon. Returns 0
// when the word does not fit the buffer (nothing usable is left in it).
uint16_t readTargetPrefix(const uint8_t* commandTail, char* targetPrefix);

// Takes the three memory blocks, opens the program's own file and walks the
// archive, member by member.
void extractArchive(const char* targetPrefix);

// Start-up, walk; returns the ExitCode instead of ending the process.
uint8_t runExtractor();

// Start-up, walk, then ends the process with the ExitCode.
[[noreturn]] void programEntry();

}  // namespace vx
