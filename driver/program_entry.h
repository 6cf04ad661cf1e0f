// The program's entry and its one loop, the archive walk.
#pragma once

#include <cstdint>

namespace vx {

// Start-up, walk; returns the ExitCode instead of ending the process.
uint8_t runExtractor();

// Start-up, walk, then ends the process with the ExitCode.
[[noreturn]] void programEntry();

}  // namespace vx
