#include "platform/host_signals.h"

#include <unistd.h>

#include "platform/host_console.h"
#include "platform/host_temporary_file.h"
#include "platform/host_terminal.h"

namespace vx {

namespace {

constexpr int INTERRUPTING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t interruptingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : INTERRUPTING_SIGNALS) sigaddset(&set, number);
    return set;
}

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
    handler.sa_mask = interruptingSet();  // one clean-up at a time
    for (const int number : INTERRUPTING_SIGNALS) {
        struct sigaction previous {};
        sigaction(number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        sigaction(number, &handler, nullptr);
    }
}

SignalBlock::SignalBlock() {
    const sigset_t set = interruptingSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vx
