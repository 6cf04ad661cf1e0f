// DOS error codes for host failures.
#pragma once

#include <cstdint>

namespace vx {

// The DOS code for an errno value. ENOENT gives 2 here; whether a directory
// of the path is missing is decided by dosErrorForPath.
uint16_t dosErrorFromErrno(int error);

// As dosErrorFromErrno, but ENOENT becomes 3 when the folder that should hold
// path (in folder, a descriptor or AT_FDCWD) does not exist, as DOS tells a
// missing path from a missing file.
uint16_t dosErrorForPath(int error, int folder, const char* path);

}  // namespace vx
