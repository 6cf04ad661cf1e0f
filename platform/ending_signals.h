// The signals whose default action ends the process and that a program can
// catch to clean up first (see signal(7)). Left out: SIGKILL and SIGSTOP,
// which cannot be caught; SIGXFSZ, which the programs ignore so that a
// file-size limit fails the write instead; and the faults that the program's
// own bugs raise (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP), which
// must reach the sanitizers and the core dump untouched.
#pragma once

#include <signal.h>

namespace vx {

inline constexpr int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
    SIGPROF, SIGPIPE, SIGXCPU,   SIGIO,   SIGPWR,  SIGSTKFLT, SIGSYS,
};

// The named ones and the real-time signals, whose default ends the process too.
inline sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : ENDING_SIGNALS) sigaddset(&set, number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
    return set;
}

}  // namespace vx
