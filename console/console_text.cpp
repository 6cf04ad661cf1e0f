#include "console/console_text.h"

#include "platform/dos_calls.h"

namespace vx {

const char LINE_BREAK[] = "\r\n";

namespace {

bool consoleMuted = false;

}  // namespace

uint16_t textLength(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

void muteConsole(bool muted) { consoleMuted = muted; }

void writeChar(uint8_t character) {
    if (!consoleMuted) dos::displayChar(character);
}

void writeText(const char* text) {
    while (*text != '\0') writeChar(static_cast<uint8_t>(*text++));
}

void writeLine(const char* text) {
    writeText(text);
    writeText(LINE_BREAK);
}

char* formatDecimal(uint32_t value, char* buffer) {
    char* place = buffer;
    do {
        *place++ = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *place = '\0';
    // Digits came least significant first.
    for (char* low = buffer, *high = place - 1; low < high; ++low, --high) {
        const char swap = *low;
        *low = *high;
        *high = swap;
    }
    return buffer;
}

void writeDecimal(uint32_t value) {
    char buffer[DECIMAL_BUFFER_SIZE];
    writeText(formatDecimal(value, buffer));
}

}  // namespace vx
