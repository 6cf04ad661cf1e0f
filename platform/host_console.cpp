#include "platform/host_console.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/host_terminal.h"

namespace vx {

namespace {

// One console stream: its descriptor, and whether a line stands open on it.
struct Stream {
    int descriptor;
    bool isTerminal;
    // Read by the signal handler.
    volatile sig_atomic_t lineOpen;
};

Stream output = {1, false, 0};
Stream errors = {2, false, 0};
int keyboardFd = 0;
bool keyboardIsTerminal = false;
ConsoleStyle consoleStyle = ConsoleStyle::Dos;
bool localeInUtf8 = false;

// What the locale's character set is, read from the environment as the
// locale functions would (LC_ALL, then LC_CTYPE, then LANG): loading the
// locale itself would cost more than a whole small extraction.
bool localeIsUtf8() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = getenv(name);
        if (locale != nullptr && locale[0] != '\0') break;
        locale = nullptr;
    }
    if (locale == nullptr) return false;
    const char* codeset = strchr(locale, '.');
    if (codeset == nullptr) return false;
    ++codeset;
    return strncasecmp(codeset, "UTF-8", 5) == 0 || strncasecmp(codeset, "UTF8", 4) == 0;
}

void writeAll(Stream& stream, const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    stream.lineOpen = bytes[count - 1] != '\n';
    while (count > 0) {
        const ssize_t put = write(stream.descriptor, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // console output is not checked
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

void endLineOn(Stream& stream) {
    // Only a terminal: a pipe nobody reads could hold the handler forever.
    if (!stream.lineOpen || !stream.isTerminal) return;
    static const char lineBreak[] = "\r\n";
    [[maybe_unused]] const ssize_t ignored = write(stream.descriptor, lineBreak, 2);
    stream.lineOpen = 0;
}

}  // namespace

void configureHostConsole(int outputDescriptor, int errorDescriptor, int keyboardDescriptor,
                          ConsoleStyle style) {
    output = {outputDescriptor, isatty(outputDescriptor) == 1, 0};
    errors = {errorDescriptor, isatty(errorDescriptor) == 1, 0};
    keyboardFd = keyboardDescriptor;
    keyboardIsTerminal = isatty(keyboardFd) == 1;
    consoleStyle = style;
    localeInUtf8 = localeIsUtf8();
}

void hostDisplayChar(DosServices*, uint8_t character) {
    // The DOS bytes, one write per character, so text shows at once and in
    // order with the echo of keys.
    writeAll(output, &character, 1);
}

void hostWriteConsole(DosServices*, ConsoleStream stream, const uint8_t* bytes, uint16_t count) {
    writeAll(stream == ConsoleStream::Messages ? errors : output, bytes, count);
}

ConsoleTraits hostConsoleTraits(DosServices*) {
    return {consoleStyle, localeInUtf8 ? ConsoleEncoding::Utf8 : ConsoleEncoding::Ascii,
            output.isTerminal};
}

uint16_t hostReadKey(DosServices*) {
    const bool singleKey = keyboardIsTerminal && enterSingleKeyMode(keyboardFd);
    uint8_t key = 0;
    ssize_t got;
    do {
        got = read(keyboardFd, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (singleKey) restoreTerminal();
    if (got != 1) return KEY_INPUT_ENDED;
    return key;
}

void endConsoleLine() {
    endLineOn(errors);
    endLineOn(output);
}

}  // namespace vx
