// Extracts the member whose header the record reader has just read.
#pragma once

#include <cstdint>

namespace vx {

// 1 for the methods 2, 3, 8, 9 and 10; members of any other are skipped.
uint16_t isExpandable(uint8_t method);

// 1 for a member name that names no file of the target folder's own: empty,
// a dot, or with a path or drive character. Such a member is skipped.
uint16_t isUnsafeName(const char* name);

// Failures are reported on the console and show only in ExitCode.
void extractMember(const char* targetPrefix);

}  // namespace vx
