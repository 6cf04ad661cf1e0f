// The lines of an archive's listing, one formatter for the stub's list
// option and for vxpack list: a heading, one line per member and per text
// in its place, and the totals. Each fills line (LISTING_LINE_SIZE bytes)
// with its text in code page 437, NUL-terminated, without a line end.
#pragma once

#include <cstdint>

#include "driver/archive_format.h"

namespace vx {

// A text of 255 characters with its mark and quotes, and the NUL.
inline constexpr uint16_t LISTING_LINE_SIZE = 272;

// Space saved by packing, in whole percent of the original size, rounded
// half away from zero; negative when packing made it larger, 0 for nothing.
int32_t savedPercent(uint32_t packed, uint32_t original);

// Sums kept by whoever walks the archive; the sizes stop at the largest
// 32-bit value rather than wrap.
struct ListingTotals {
    uint32_t members;
    uint32_t texts;
    uint32_t packed;
    uint32_t original;
};

void addToTotals(ListingTotals& totals, const MemberHeader& header);

void formatListingHeading(char* line);
// The rule under the heading.
void formatListingRule(char* line);
void formatListingMember(const MemberHeader& header, char* line);
// A text between the mark and the closing quote; a tool that shows the text
// in a form of its own (escaped) puts that between the two.
inline constexpr char LISTING_TEXT_MARK[] = "  text  \"";
inline constexpr char LISTING_TEXT_END[] = "\"";
void formatListingText(const char* text, char* line);
// The rule above the totals, then the totals: two calls.
void formatListingTotalsRule(char* line);
void formatListingTotals(const ListingTotals& totals, char* line);

}  // namespace vx
