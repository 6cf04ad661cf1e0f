/*
 * Builds the listing's lines in caller buffers through LineWriter, which appends characters,
 * numbers, hex, DOS stamps and percents without passing LISTING_LINE_SIZE. Each formatter empties
 * its line with start and then appends fields in order. The member line's field widths and
 * two-blank gaps follow the heading's columns. savedPercent finds a rounded percentage in 32-bit
 * arithmetic only, and addToTotals keeps saturating sums for the totals line.
 */
#include "driver/listing_format.h"

namespace vx {

namespace {

// Appends to a line, never past its end.
struct LineWriter {
    char* line;
    uint16_t length;

    void put(char c) {
        // One byte is always kept for the NUL, so at most 271 characters fit. Any more are
        // dropped, and the NUL is rewritten after every call, so the line stays terminated.
        if (length + 1 < LISTING_LINE_SIZE) line[length++] = c;
        line[length] = '\0';
    }
    void text(const char* s) {
        while (*s != '\0') put(*s++);
    }
    void blanks(uint16_t count) {
        for (; count != 0; --count) put(' ');
    }
    // value right-aligned in width characters, padded with pad.
    void number(uint32_t value, uint16_t width, char pad = ' ', bool negative = false) {
        // Ten digits hold the largest 32-bit value, 4294967295, and the eleventh holds the sign.
        char digits[11];
        uint16_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (negative) digits[count++] = '-';
        // The width counts the sign, and the padding goes before it. For example, 7 with negative
        // set in width 4 gives "  -7". A width of 0 pads nothing.
        for (uint16_t used = count; used < width; ++used) put(pad);
        while (count != 0) put(digits[--count]);
    }
    void hex(uint16_t value) {
        static const char HEX_DIGITS[] = "0123456789ABCDEF";
        // Always four digits from the top nibble down: 0x0A3F gives "0A3F".
        for (int shift = 12; shift >= 0; shift -= 4) put(HEX_DIGITS[(value >> shift) & 0xF]);
    }
    // The packed DOS date and time as 1980-01-01 00:00:00, as the fields say.
    void stamp(uint16_t date, uint16_t time) {
        // Date bits: 9 to 15 are years after 1980, 5 to 8 the month and 0 to 4 the day. Time bits:
        // 11 to 15 are hours, 5 to 10 minutes and 0 to 4 seconds halved, so the shown seconds are
        // always even.
        number(1980u + (date >> 9), 4);
        put('-');
        number((date >> 5) & 0x0F, 2, '0');
        put('-');
        number(date & 0x1F, 2, '0');
        put(' ');
        number(time >> 11, 2, '0');
        put(':');
        number((time >> 5) & 0x3F, 2, '0');
        put(':');
        number((time & 0x1F) * 2u, 2, '0');
    }
    // savedPercent in a column of width, with its sign and '%'.
    void percent(uint32_t packed, uint32_t original, uint16_t width) {
        const int32_t value = savedPercent(packed, original);
        const bool negative = value < 0;
        const auto magnitude = static_cast<uint32_t>(negative ? -value : value);
        // One column goes to '%', and the minus sign stays next to the digits: -7 in width 5 gives
        // "  -7%".
        number(magnitude, static_cast<uint16_t>(width - 1), ' ', negative);
        put('%');
    }
};

LineWriter start(char* line) {
    line[0] = '\0';
    return {line, 0};
}

// Sums that would pass 0xFFFFFFFF stay at 0xFFFFFFFF.
uint32_t addSaturating(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

void plural(LineWriter& out, uint32_t count, const char* word) {
    out.number(count, 0);
    out.put(' ');
    out.text(word);
    // "1 member", but "0 members" and "3 texts".
    if (count != 1) out.put('s');
}

}  // namespace

int32_t savedPercent(uint32_t packed, uint32_t original) {
    if (original == 0) return 0;
    const bool grew = packed > original;
    // The loss is measured from the original size as well, so packing 150 bytes from 100 gives
    // -50.
    const uint32_t saved = grew ? packed - original : original - packed;
    // Whole hundreds from the quotient, the rest from the remainder, both
    // scaled alike until remainder * 200 fits 32 bits.
    const uint32_t whole = saved / original;
    uint32_t rest = saved % original;
    uint32_t of = original;
    // Once of is below 0x00FFFFFF, rest * 200 + of stays below 2^32; halving both keeps their
    // ratio close.
    while (of >= 0x00FFFFFF) {
        rest >>= 1;
        of >>= 1;
    }
    constexpr uint32_t LARGEST_WHOLE = 20000000;  // keeps the percent within 31 bits
    // Adding of before dividing by 2 * of rounds half up. For packed 1 of original 3: saved 2,
    // whole 0, so (400 + 3) / 6 = 67.
    const uint32_t percent = (whole > LARGEST_WHOLE ? LARGEST_WHOLE : whole) * 100 + (rest * 200 + of) / (2 * of);
    return grew ? -static_cast<int32_t>(percent) : static_cast<int32_t>(percent);
}

void addToTotals(ListingTotals& totals, const MemberHeader& header) {
    ++totals.members;
    totals.packed = addSaturating(totals.packed, header.packedSize);
    totals.original = addSaturating(totals.original, header.originalSize);
}

void formatListingHeading(char* line) {
    start(line).text("Method    Packed  Original  Saved  Date       Time      CRC   Name");
}

void formatListingRule(char* line) {
    start(line).text("------  --------  --------  -----  -------------------  ----  ------------");
}

void formatListingMember(const MemberHeader& header, char* line) {
    LineWriter out = start(line);
    out.number(header.method, 6);
    out.blanks(2);
    out.number(header.packedSize, 8);
    out.blanks(2);
    out.number(header.originalSize, 8);
    out.blanks(2);
    out.percent(header.packedSize, header.originalSize, 5);
    out.blanks(2);
    out.stamp(header.date, header.time);
    out.blanks(2);
    out.hex(header.crc);
    out.blanks(2);
    out.text(header.name);
}

void formatListingText(const char* text, char* line) {
    LineWriter out = start(line);
    out.text(LISTING_TEXT_MARK);
    out.text(text);
    out.text(LISTING_TEXT_END);
}

void formatListingTotalsRule(char* line) {
    start(line).text("------  --------  --------  -----                              ------------");
}

void formatListingTotals(const ListingTotals& totals, char* line) {
    LineWriter out = start(line);
    // Eight blanks stand for the method column and its gap, so the sizes sit under their headings.
    out.blanks(8);
    out.number(totals.packed, 8);
    out.blanks(2);
    out.number(totals.original, 8);
    out.blanks(2);
    out.percent(totals.packed, totals.original, 5);
    out.blanks(30);
    plural(out, totals.members, "member");
    out.text(", ");
    plural(out, totals.texts, "text");
}

}  // namespace vx
