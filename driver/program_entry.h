// The program's entry and its one loop, the archive walk.
#pragma once

#include <cstdint>

namespace vx {

// Takes the three memory blocks, opens the program's own file and walks the
// archive, record by record, doing with each member what the run asks.
void extractArchive(const char* targetPrefix);

// Start-up, walk; returns the ExitCode instead of ending the process.
uint8_t runExtractor();

// Start-up, walk, then ends the process with the ExitCode.
[[noreturn]] void programEntry();

}  // namespace vx
