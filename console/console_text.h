// Console text: strings, line breaks and unsigned decimal numbers, one
// character per display call, unbuffered.
#pragma once

#include <cstdint>

namespace vx {

inline constexpr uint8_t CARRIAGE_RETURN = 0x0D;
inline constexpr uint8_t LINE_FEED = 0x0A;
inline constexpr uint8_t BACKSPACE = 0x08;

extern const char LINE_BREAK[];

// Room for the ten digits of the largest 32-bit value and the NUL.
inline constexpr uint16_t DECIMAL_BUFFER_SIZE = 11;

void writeText(const char* text);
void writeLine(const char* text);
void writeChar(uint8_t character);

// The characters of text before its NUL.
uint16_t textLength(const char* text);

// While muted, nothing reaches the console (a walk that only counts).
void muteConsole(bool muted);

// The decimal digits of value, most significant first, then a NUL; buffer
// needs digits + 1 bytes. Returns buffer.
char* formatDecimal(uint32_t value, char* buffer);
void writeDecimal(uint32_t value);

}  // namespace vx
