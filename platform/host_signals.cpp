#include "platform/host_signals.h"

#include <unistd.h>

#include "platform/ending_signals.h"
#include "platform/host_console.h"
#include "platform/host_temporary_file.h"
#include "platform/host_terminal.h"

namespace vx {

namespace {

void onInterruptingSignal(int number) {
    removePendingTemporaryFile();
    restoreTerminal();
    endConsoleLine();

    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(number, &standard, nullptr);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, number);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);
    raise(number);
    _exit(128 + number);  // only if the default action let us live
}

}  // namespace

void installSignalHandlers() {
    // A file-size limit makes the write fail (EFBIG), reported like a full
    // disk, instead of killing the program with its temporary file left.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction handler {};
    handler.sa_handler = onInterruptingSignal;
    handler.sa_mask = endingSignalSet();  // one clean-up at a time
    for (int number = 1; number < NSIG; ++number) {
        if (!sigismember(&handler.sa_mask, number)) continue;
        struct sigaction previous {};
        sigaction(number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        sigaction(number, &handler, nullptr);
    }
}

SignalBlock::SignalBlock() {
    const sigset_t set = endingSignalSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vx
