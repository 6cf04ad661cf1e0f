/*
 * Unpacks the DOS date and time fields into a struct tm and lets mktime turn them into a host time
 * in the local zone.
 */
#include "platform/host_date_time.h"

namespace vx {

bool hostTimeFromDos(uint16_t date, uint16_t time, time_t* result) {
    struct tm local {};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    // Seconds are stored halved, so a field of 29 gives 58.
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;  // let the zone's rules decide for that date
    const time_t converted = mktime(&local);
    if (converted == static_cast<time_t>(-1)) return false;
    *result = converted;
    return true;
}

}  // namespace vx
