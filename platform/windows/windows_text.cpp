/*
 * Converts between DOS text and UTF-16, one code page 437 character per UTF-16 unit each way,
 * failing when the output cannot hold the text and its NUL.
 */
#include "platform/windows/windows_text.h"

#include "console/code_page_437.h"

namespace vx {

bool widenDosText(const char* text, wchar_t* out, size_t size) {
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        // One slot is kept for the NUL: with size 3, "ab" fits, but "abc" returns false at i = 2
        // and leaves out without a NUL.
        if (i + 1 >= size) return false;
        out[i] = static_cast<wchar_t>(codePage437ToUnicode(static_cast<uint8_t>(text[i])));
    }
    out[i] = L'\0';
    return true;
}

uint8_t dosCharacterOf(wchar_t unit) {
    const int dos = codePage437FromUnicode(static_cast<uint16_t>(unit));
    return dos < 0 ? '?' : static_cast<uint8_t>(dos);
}

bool narrowToDosText(const wchar_t* text, char* out, size_t size) {
    size_t i = 0;
    for (; text[i] != L'\0'; ++i) {
        if (i + 1 >= size) return false;
        out[i] = static_cast<char>(dosCharacterOf(text[i]));
    }
    out[i] = '\0';
    return true;
}

}  // namespace vx
