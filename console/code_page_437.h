// Code page 437, the character set the program's text is drawn in, and its
// look in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// The Unicode code point of a code page 437 byte as text: bytes below 0x80
// are ASCII, control characters included.
uint16_t codePage437ToUnicode(uint8_t character);

// What the DOS screen draws for a byte: as codePage437ToUnicode, but the
// control bytes 0x01 to 0x1F and 0x7F are their glyphs (ESC is a left arrow)
// and 0x00 a blank.
uint16_t codePage437Glyph(uint8_t character);

// The code page 437 byte for a code point, or -1 when it has none. ASCII,
// control characters included, stands for itself; the glyphs of the control
// bytes have no byte of their own here.
int codePage437FromUnicode(uint32_t codePoint);

// Writes the UTF-8 form of a code point below 0x10000 into out and returns
// its length (1 to 3).
size_t utf8Encode(uint16_t codePoint, uint8_t (&out)[3]);

}  // namespace vx
