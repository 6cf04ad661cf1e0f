// DOS packed dates and times (the FAT directory-entry format), made from
// host file times and shown in listings.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vx::pack {

struct DosStamp {
    uint16_t date;
    uint16_t time;
};

// The local time of t, to the even second below. DOS counts years from 1980
// to 2107 only; earlier times become 1980-01-01 00:00:00, later ones
// 2107-12-31 23:59:58, and clamped (when given) tells so.
DosStamp dosStampOf(std::time_t t, bool* clamped = nullptr);

// "YYYY-MM-DD HH:MM:SS", as the fields say, without checking them.
std::string formatDosStamp(uint16_t date, uint16_t time);

}  // namespace vx::pack
