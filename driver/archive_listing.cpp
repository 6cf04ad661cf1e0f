#include "driver/archive_listing.h"

#include "console/console_text.h"
#include "driver/extraction_context.h"

namespace vx {

namespace {

void writeBlanks(uint16_t count) {
    for (; count != 0; --count) writeChar(' ');
}

// value right-aligned in width characters, with leading zeros when asked.
void writeNumber(uint32_t value, uint16_t width, char pad = ' ') {
    char digits[DECIMAL_BUFFER_SIZE];
    formatDecimal(value, digits);
    for (uint16_t length = textLength(digits); length < width; ++length) writeChar(static_cast<uint8_t>(pad));
    writeText(digits);
}

void writeHex(uint16_t value) {
    static const char HEX_DIGITS[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        writeChar(static_cast<uint8_t>(HEX_DIGITS[(value >> shift) & 0xF]));
    }
}

// The packed DOS date and time as 1980-01-01  00:00:00, as the fields say.
void writeStamp(uint16_t date, uint16_t time) {
    writeNumber(1980u + (date >> 9), 4);
    writeChar('-');
    writeNumber((date >> 5) & 0x0F, 2, '0');
    writeChar('-');
    writeNumber(date & 0x1F, 2, '0');
    writeBlanks(2);
    writeNumber(time >> 11, 2, '0');
    writeChar(':');
    writeNumber((time >> 5) & 0x3F, 2, '0');
    writeChar(':');
    writeNumber((time & 0x1F) * 2u, 2, '0');
}

}  // namespace

void writeListingHeading() {
    writeLine("Name            Original    Packed  Method  Date        Time      CRC");
}

void listMember() {
    const MemberHeader& header = context.header;
    writeText(header.name);
    writeBlanks(static_cast<uint16_t>(MEMBER_NAME_SIZE - 1 - textLength(header.name)));
    writeNumber(header.originalSize, 12);
    writeNumber(header.packedSize, 10);
    writeNumber(header.method, 8);
    writeBlanks(2);
    writeStamp(header.date, header.time);
    writeBlanks(2);
    writeHex(header.crc);
    writeLineBreak();
}

void writeListingTotal(uint32_t members) {
    writeNumber(members, 0);
    writeLine(members == 1 ? " file" : " files");
}

}  // namespace vx
