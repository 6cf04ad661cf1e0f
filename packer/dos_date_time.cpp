/*
 * Converts between host times and DOS packed date and time words. The date holds the year minus
 * 1980 in bits 15-9, the month in bits 8-5 and the day in bits 4-0. The time holds the hour in
 * bits 15-11, the minute in bits 10-5 and the seconds halved in bits 4-0.
 */
#include "packer/dos_date_time.h"

#include <cstdio>

namespace vx::pack {

namespace {

constexpr int FIRST_YEAR = 1980;
constexpr int LAST_YEAR = 2107;

uint16_t packDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - FIRST_YEAR) << 9) | (month << 5) | day);
}

uint16_t packTime(int hour, int minute, int second) {
    // second / 2 truncates: a time of 13:45:37 stores 18 and reads back as 13:45:36.
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace

DosStamp dosStampOf(std::time_t t, bool* clamped) {
    bool ignored = false;
    bool& outside = clamped != nullptr ? *clamped : ignored;
    // This is set to true first, so every early return below reports clamping; only the in-range
    // path clears it. A localtime_r failure also yields the 1980-01-01 stamp.
    outside = true;
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return {packDate(FIRST_YEAR, 1, 1), 0};
    const int year = local.tm_year + 1900;
    if (year < FIRST_YEAR) return {packDate(FIRST_YEAR, 1, 1), 0};
    if (year > LAST_YEAR) return {packDate(LAST_YEAR, 12, 31), packTime(23, 59, 58)};
    outside = false;
    // A leap second still fits the 5-bit field as 29.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return {packDate(year, local.tm_mon + 1, local.tm_mday),
            packTime(local.tm_hour, local.tm_min, second)};
}

std::string formatDosStamp(uint16_t date, uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", FIRST_YEAR + (date >> 9),
                  (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                  (time & 0x1F) * 2);
    return text;
}

}  // namespace vx::pack
