// DOS paths as host paths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Room for a converted path. DOS paths stay within 128 bytes; anything that
// does not fit here is refused as a path that cannot be found.
inline constexpr size_t HOST_PATH_SIZE = 260;

// True when path starts with a drive ("X:"), which the host has no use for.
bool hasDriveLetter(const char* dosPath);

// Writes the host form of a NUL-terminated DOS path (backslashes become
// slashes) into hostPath. Returns DOS_OK, DOS_INVALID_DRIVE for a drive
// letter, or DOS_PATH_NOT_FOUND when the result would not fit.
uint16_t toHostPath(const char* dosPath, char (&hostPath)[HOST_PATH_SIZE]);

}  // namespace vx
