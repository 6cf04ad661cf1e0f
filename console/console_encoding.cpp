#include "console/console_encoding.h"

#include "console/code_page_437.h"

namespace vx {

namespace {

constexpr uint8_t TAB = 0x09;
constexpr uint8_t LIGHT_SHADE_CELL = 0xB0;
constexpr uint8_t FULL_BLOCK_CELL = 0xDB;

// Printable ASCII and tab pass through unchanged, the two bar cells become '.' and '#', and every
// other byte becomes '?'. Each result is therefore one byte.
uint8_t asciiStandIn(uint8_t character) {
    if ((character >= 0x20 && character < 0x7F) || character == TAB) return character;
    if (character == LIGHT_SHADE_CELL) return '.';
    if (character == FULL_BLOCK_CELL) return '#';
    return '?';
}

}  // namespace

uint16_t encodeForConsole(uint8_t character, ConsoleEncoding encoding,
                          uint8_t (&out)[ENCODED_CHAR_SIZE]) {
    if (encoding == ConsoleEncoding::Ascii) {
        out[0] = asciiStandIn(character);
        return 1;
    }
    // The tab is exempt because codePage437Glyph would turn it into its glyph and lose its effect.
    if (character == TAB) {
        out[0] = character;
        return 1;
    }
    // Gives 1 to 3 bytes, which fits out.
    return static_cast<uint16_t>(utf8Encode(codePage437Glyph(character), out));
}

}  // namespace vx
