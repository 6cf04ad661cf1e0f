// A code page 437 character as the Unix-style console writes it.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Room for the longest form: three bytes of UTF-8.
inline constexpr uint16_t ENCODED_CHAR_SIZE = 3;

// Writes the form of character into out and returns its length. UTF-8: the
// glyph a DOS screen draws (control bytes too, so an archive's text cannot
// drive the terminal); only a tab keeps its effect. ASCII: printable ASCII
// and the tab as they are, the bar's cells as '.' and '#', anything else as
// '?', so that no byte can be taken for a control.
uint16_t encodeForConsole(uint8_t character, ConsoleEncoding encoding,
                          uint8_t (&out)[ENCODED_CHAR_SIZE]);

}  // namespace vx
