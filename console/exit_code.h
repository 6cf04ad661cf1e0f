// The exit code that sums up the run for whoever started the program.
#pragma once

#include <cstdint>

namespace vx {

// 0 no failure that counts, 1 a member or the archive failed, 2 not enough
// memory, 7 a DOS error from the error table.
extern uint8_t ExitCode;

inline void raiseExitCode(uint8_t atLeast) {
    if (ExitCode < atLeast) ExitCode = atLeast;
}

}  // namespace vx
