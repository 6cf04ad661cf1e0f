// Extracts the member whose header the record reader has just read.
#pragma once

#include <cstdint>

#include "driver/unsafe_names.h"

namespace vx {

// 1 for the methods 2, 3, 8, 9 and 10; members of any other are skipped.
uint16_t isExpandable(uint8_t method);

// Failures are reported on the console and show only in ExitCode.
void extractMember(const char* targetPrefix);

}  // namespace vx
