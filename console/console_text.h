// Console text: strings, line breaks and unsigned decimal numbers. In the
// DOS style every character is one display call, as DOS writes it; in the
// Unix style text leaves in the console's encoding, one write per call, and
// messages go to their own stream.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

inline constexpr uint8_t CARRIAGE_RETURN = 0x0D;
inline constexpr uint8_t LINE_FEED = 0x0A;
inline constexpr uint8_t BACKSPACE = 0x08;

// Room for the ten digits of the largest 32-bit value and the NUL.
inline constexpr uint16_t DECIMAL_BUFFER_SIZE = 11;

// Takes the host's console as it is to be written (at start).
void configureConsole(ConsoleTraits traits);
// The DOS program's exact bytes, whatever the host would do by default.
void useRawConsole();
ConsoleStyle consoleStyle();
// Whether a progress bar can be drawn: in the DOS style always, in the Unix
// style only on a terminal.
bool consoleShowsBar();

// Text in code page 437. An archive's control bytes in it are shown, in the
// Unix style, as the glyphs a DOS screen draws for them.
void writeText(const char* text);
void writeLine(const char* text);
void writeChar(uint8_t character);
// CR LF in the DOS style, LF in the Unix style.
void writeLineBreak();
// A byte of the console's own that moves the cursor (backspace, carriage
// return), never shown as a glyph.
void writeControl(uint8_t control);

// The characters of text before its NUL.
uint16_t textLength(const char* text);

// While muted, nothing reaches the console (a walk that only counts).
void muteConsole(bool muted);

// While one lives, text goes to the message stream (questions, warnings,
// errors), and a member line that stands open is set aside first.
class MessageScope {
public:
    MessageScope();
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
};

// The decimal digits of value, most significant first, then a NUL; buffer
// needs digits + 1 bytes. Returns buffer.
char* formatDecimal(uint32_t value, char* buffer);
void writeDecimal(uint32_t value);

}  // namespace vx
