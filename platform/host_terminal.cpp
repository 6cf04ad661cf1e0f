/*
 * Keeps the terminal's mode saved at file scope: enterSingleKeyMode stores it and switches to
 * unbuffered, unechoed reads, and restoreTerminal puts it back once, guarded by modeChanged.
 */
#include "platform/host_terminal.h"

#include <termios.h>

#include <csignal>

namespace vx {

namespace {

// Read by the signal handler: written only while modeChanged is clear.
struct termios savedMode;
int savedDescriptor = -1;
volatile sig_atomic_t modeChanged = 0;

}  // namespace

bool enterSingleKeyMode(int descriptor) {
    if (modeChanged) restoreTerminal();
    if (tcgetattr(descriptor, &savedMode) != 0) return false;
    savedDescriptor = descriptor;
    struct termios singleKey = savedMode;
    singleKey.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    singleKey.c_lflag |= ISIG;
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;
    // Set before the switch, so a signal arriving during tcsetattr still restores the saved mode.
    modeChanged = 1;
    if (tcsetattr(descriptor, TCSANOW, &singleKey) != 0) {
        modeChanged = 0;
        return false;
    }
    return true;
}

void restoreTerminal() {
    if (!modeChanged) return;
    tcsetattr(savedDescriptor, TCSANOW, &savedMode);
    modeChanged = 0;
}

}  // namespace vx
