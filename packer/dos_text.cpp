/*
 * Converts text between UTF-8 and code page 437 bytes, and escapes whatever could act on a
 * terminal. A single UTF-8 decoder, nextCodePoint, steps an index through the text for both
 * dosTextFromUtf8 and terminalSafe. dosTextFromUtf8 maps each code point to one DOS byte and
 * throws at the first bad place. utf8FromDosText goes the other way, escaping control bytes, and
 * error messages pass user text through terminalSafe.
 */
#include "packer/dos_text.h"

#include <cstdint>
#include <cstdio>

#include "packer/command_error.h"
#include "console/code_page_437.h"

namespace vx::pack {

namespace {

// Four characters plus the terminator fit in eight bytes, and the hex is uppercase: byte 27 gives
// \x1B.
std::string hexEscape(uint8_t byte) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    return escape;
}

}  // namespace

// The lead byte fixes how many continuation bytes follow (1 to 3) and which of its low bits carry
// the value; each continuation adds 6 bits. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. On a
// bad continuation, at stops on that byte rather than past it.
int32_t nextCodePoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<uint8_t>(text[at++]);
    if (lead < 0x80) return lead;
    size_t length;
    int32_t code;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        code = lead & 0x07;
    } else {
        // A continuation byte (10xxxxxx) or a byte of F8 and up cannot start a sequence.
        return -1;
    }
    for (size_t i = 0; i < length; ++i, ++at) {
        if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) return -1;
        code = (code << 6) | (static_cast<uint8_t>(text[at]) & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8 either.
    static constexpr int32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    // Example: E0 80 80 decodes to 0, below SMALLEST[2] = 0x800, so it is refused.
    if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    return code;
}

std::string dosTextFromUtf8(std::string_view utf8) {
    std::string dos;
    for (size_t at = 0; at < utf8.size();) {
        const size_t start = at;
        const int32_t code = nextCodePoint(utf8, at);
        if (code < 0) {
            // The byte position is counted from 1 and names the lead byte where decoding began.
            throw CommandError("the text is not UTF-8 at byte " + std::to_string(start + 1) +
                               " (" + hexEscape(static_cast<uint8_t>(utf8[start])) + ")");
        }
        // Each code point becomes exactly one byte, so the result has one byte per character.
        const int byte = codePage437FromUnicode(static_cast<uint32_t>(code));
        if (byte < 0) {
            char unicode[16];
            std::snprintf(unicode, sizeof unicode, "U+%04X", static_cast<unsigned>(code));
            // The offending character comes from the shell, so it is shown through terminalSafe.
            throw CommandError("'" + terminalSafe(utf8.substr(start, at - start)) + "' (" + unicode +
                               ") has no form in the DOS character set (code page 437)");
        }
        dos.push_back(static_cast<char>(byte));
    }
    return dos;
}

std::string utf8FromDosText(std::string_view dos) {
    std::string out;
    for (const char c : dos) {
        const auto byte = static_cast<uint8_t>(c);
        // The backslash is escaped as well, so a literal \x in the text cannot be mistaken for an
        // escape.
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '"') {
            out += hexEscape(byte);
            continue;
        }
        uint8_t encoded[3];
        const size_t length = utf8Encode(codePage437ToUnicode(byte), encoded);
        out.append(reinterpret_cast<const char*>(encoded), length);
    }
    return out;
}

std::string terminalSafe(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const int32_t code = nextCodePoint(text, at);
        // An invalid sequence (-1) counts as control, so it takes the escape path too.
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
        if (code >= 0 && !control) {
            out.append(text.substr(start, at - start));
            continue;
        }
        // Byte by byte: a sequence cut short may hold the start of the next.
        out += hexEscape(static_cast<uint8_t>(text[start]));
        // Only the lead byte is consumed here; scanning resumes at the very next byte.
        at = start + 1;
        // A C1 control is two bytes in UTF-8, and both are escaped: C2 85 becomes \xC2\x85.
        if (code >= 0x80) {
            for (; at < start + 2; ++at) out += hexEscape(static_cast<uint8_t>(text[at]));
        }
    }
    return out;
}

}  // namespace vx::pack
