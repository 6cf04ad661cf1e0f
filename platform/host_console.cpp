#include "platform/host_console.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/host_code_page.h"
#include "platform/host_terminal.h"

namespace vx {

namespace {

int consoleFd = 1;
int keyboardFd = 0;
bool consoleIsTerminal = false;
bool keyboardIsTerminal = false;
bool consoleInUtf8 = false;
// Read by the signal handler.
volatile sig_atomic_t lineOpen = 0;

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

void writeAll(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = write(consoleFd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // console output is not checked
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

// Control bytes that keep their effect on a UTF-8 console; every other one
// would let an archive's text drive the terminal, so it is shown as the
// glyph the DOS screen draws for it.
bool keepsItsEffect(uint8_t character) {
    return character == '\r' || character == '\n' || character == '\b' || character == '\t';
}

}  // namespace

void configureConsole(int consoleDescriptor, int keyboardDescriptor, ConsoleEncoding encoding) {
    consoleFd = consoleDescriptor;
    keyboardFd = keyboardDescriptor;
    consoleIsTerminal = isatty(consoleFd) == 1;
    keyboardIsTerminal = isatty(keyboardFd) == 1;
    consoleInUtf8 = encoding == ConsoleEncoding::Utf8 ||
                    (encoding == ConsoleEncoding::Automatic && (consoleIsTerminal || localeIsUtf8()));
    lineOpen = 0;
}

void hostDisplayChar(DosServices*, uint8_t character) {
    // One write per character, so text shows at once and in order with the
    // echo of keys.
    uint8_t encoded[3] = {character};
    size_t length = 1;
    if (consoleInUtf8 && !keepsItsEffect(character)) {
        length = utf8Encode(codePage437Glyph(character), encoded);
    }
    writeAll(encoded, length);
    lineOpen = character != '\n';
}

uint16_t hostReadKeyWithEcho(DosServices* self) {
    const bool singleKey = keyboardIsTerminal && enterSingleKeyMode(keyboardFd);
    uint8_t key = 0;
    ssize_t got;
    do {
        got = read(keyboardFd, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (singleKey) restoreTerminal();
    if (got != 1) return KEY_INPUT_ENDED;
    hostDisplayChar(self, key);
    return key;
}

void endConsoleLine() {
    // Only a terminal: a pipe nobody reads could hold the handler forever.
    if (!lineOpen || !consoleIsTerminal) return;
    static const char lineBreak[] = "\r\n";
    [[maybe_unused]] const ssize_t ignored = write(consoleFd, lineBreak, 2);
    lineOpen = 0;
}

}  // namespace vx
