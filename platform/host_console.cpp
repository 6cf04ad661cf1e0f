#include "platform/host_console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/host_code_page.h"
#include "platform/host_terminal.h"

namespace vx {

namespace {

int consoleFd = 1;
int keyboardFd = 0;
bool consoleIsTerminal = false;
bool keyboardIsTerminal = false;

void writeAll(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = write(consoleFd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // console output is not checked
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

}  // namespace

void configureConsole(int consoleDescriptor, int keyboardDescriptor) {
    consoleFd = consoleDescriptor;
    keyboardFd = keyboardDescriptor;
    consoleIsTerminal = isatty(consoleFd) == 1;
    keyboardIsTerminal = isatty(keyboardFd) == 1;
}

void hostDisplayChar(DosServices*, uint8_t character) {
    // One write per character, so text shows at once and in order with the
    // echo of keys; a terminal gets the code page's look in UTF-8.
    uint8_t encoded[3] = {character};
    const size_t length = consoleIsTerminal ? codePage437ToUtf8(character, encoded) : 1;
    writeAll(encoded, length);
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

}  // namespace vx
