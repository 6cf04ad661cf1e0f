// Every signal that would end the process (platform/ending_signals.h:
// SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE from a closed console
// pipe, ...): remove the pending temporary file, give the terminal its mode
// back and end the line the console stands in, then die of the same signal
// so the parent sees 128 + its number. SIGXFSZ is ignored, so that a
// file-size limit shows as a failing write.
#pragma once

#include <signal.h>

namespace vx {

// Installs the handlers; a signal ignored when the program started (nohup,
// background jobs) stays ignored.
void installSignalHandlers();

// Holds the interrupting signals back for as long as it lives.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t previous_;
};

}  // namespace vx
