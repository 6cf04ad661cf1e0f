// Extracts the member whose header the record reader has just read.
#pragma once

namespace vx {

// Failures are reported on the console and show only in ExitCode.
void extractMember(const char* targetPrefix);

}  // namespace vx
