// DOS packed dates and times as host times.
#pragma once

#include <cstdint>
#include <ctime>

namespace vx {

// date: bits 9-15 year - 1980, 5-8 month, 0-4 day; time: bits 11-15 hour,
// 5-10 minute, 0-4 seconds / 2. Taken as local time. False when the host
// cannot represent it.
bool hostTimeFromDos(uint16_t date, uint16_t time, time_t* result);

}  // namespace vx
