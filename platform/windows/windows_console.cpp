#include "platform/windows/windows_console.h"

#include <windows.h>

#include "console/code_page_437.h"
#include "platform/windows/windows_text.h"

namespace vx {

namespace {

HANDLE output = nullptr;
HANDLE errors = nullptr;
HANDLE input = nullptr;
bool outputIsConsole = false;
bool errorsAreConsole = false;
bool inputIsConsole = false;
bool rawBytes = false;
DWORD savedInputMode = 0;
volatile LONG lineOpen = 0;
volatile LONG messageLineOpen = 0;

// Control bytes that keep their effect; every other one would let an
// archive's text drive the terminal, so it is shown as its glyph.
bool keepsItsEffect(uint8_t character) {
    return character == '\r' || character == '\n' || character == '\b' || character == '\t';
}

}  // namespace

void configureWindowsConsole(bool dosBytes) {
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    errors = GetStdHandle(STD_ERROR_HANDLE);
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    outputIsConsole = GetConsoleMode(output, &mode) != 0;
    errorsAreConsole = GetConsoleMode(errors, &mode) != 0;
    inputIsConsole = GetConsoleMode(input, &savedInputMode) != 0;
    rawBytes = dosBytes;
    lineOpen = 0;
    messageLineOpen = 0;
}

void windowsDisplayChar(DosServices*, uint8_t character) {
    // One call per character, so text shows at once and in order with the
    // echo of keys.
    if (outputIsConsole) {
        const wchar_t unit = static_cast<wchar_t>(
            keepsItsEffect(character) ? character : codePage437Glyph(character));
        DWORD written;
        WriteConsoleW(output, &unit, 1, &written, nullptr);
    } else {
        uint8_t encoded[3] = {character};
        size_t length = 1;
        if (!rawBytes && !keepsItsEffect(character)) {
            length = utf8Encode(codePage437Glyph(character), encoded);
        }
        DWORD written;
        WriteFile(output, encoded, static_cast<DWORD>(length), &written, nullptr);
    }
    lineOpen = character != '\n';
}

void windowsWriteConsole(DosServices*, ConsoleStream stream, const uint8_t* bytes, uint16_t count) {
    const bool toErrors = stream == ConsoleStream::Messages;
    const HANDLE handle = toErrors ? errors : output;
    if (count == 0) return;
    if (!(toErrors ? errorsAreConsole : outputIsConsole)) {
        DWORD written;
        WriteFile(handle, bytes, count, &written, nullptr);
        return;
    }
    // The core's UTF-8, shown whatever the console's code page; pieces end
    // between characters, never inside one.
    const LONG open = bytes[count - 1] != '\n';
    if (toErrors) {
        messageLineOpen = open;
    } else {
        lineOpen = open;
    }
    while (count > 0) {
        uint16_t piece = count < 256 ? count : 256;
        while (piece < count && piece > 0 && (bytes[piece] & 0xC0) == 0x80) --piece;
        if (piece == 0) piece = count < 256 ? count : 256;
        wchar_t wide[256];
        const int units = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes), piece, wide, 256);
        DWORD written;
        if (units > 0) WriteConsoleW(handle, wide, static_cast<DWORD>(units), &written, nullptr);
        bytes += piece;
        count = static_cast<uint16_t>(count - piece);
    }
}

// On a console the core writes as DOS does and this layer draws its
// characters; to a pipe or a file it writes as the Unix host does (messages
// apart, LF, no bar), unless asked for the DOS bytes.
ConsoleTraits windowsConsoleTraits(DosServices*) {
    const ConsoleStyle style = outputIsConsole || rawBytes ? ConsoleStyle::Dos : ConsoleStyle::Unix;
    return {style, ConsoleEncoding::Utf8, outputIsConsole};
}

uint16_t windowsReadKey(DosServices*) {
    uint8_t key = 0;
    if (inputIsConsole) {
        // One key, not a line, and not echoed by the console: the core
        // shows the answer it takes.
        SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
        wchar_t unit = 0;
        DWORD got = 0;
        const BOOL read = ReadConsoleW(input, &unit, 1, &got, nullptr);
        SetConsoleMode(input, savedInputMode);
        if (!read || got != 1) return KEY_INPUT_ENDED;
        key = dosCharacterOf(unit);
    } else {
        DWORD got = 0;
        if (!ReadFile(input, &key, 1, &got, nullptr) || got != 1) return KEY_INPUT_ENDED;
    }
    return key;
}

void endConsoleLine() {
    DWORD written;
    if (messageLineOpen && errorsAreConsole) WriteConsoleW(errors, L"\r\n", 2, &written, nullptr);
    messageLineOpen = 0;
    if (!lineOpen || !outputIsConsole) return;
    WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
    lineOpen = 0;
}

void restoreWindowsConsole() {
    if (inputIsConsole) SetConsoleMode(input, savedInputMode);
}

}  // namespace vx
