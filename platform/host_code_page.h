// Code page 437, the character set the program's text is drawn in, shown on
// a UTF-8 terminal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// The Unicode code point of a code page 437 byte from 0x80 to 0xFF.
uint16_t codePage437ToUnicode(uint8_t character);

// Writes the UTF-8 form of character into out and returns its length (1 to
// 3). Bytes below 0x80 pass unchanged, control characters included.
size_t codePage437ToUtf8(uint8_t character, uint8_t (&out)[3]);

}  // namespace vx
