/*
 * Starts a program with fork and execv, with a pseudo-terminal slave as its standard input and
 * standard error, and either the slave or a pipe as its standard output. The parent then polls the
 * terminal master and the pipe every 20 ms, gathering what the terminal shows into errors and what
 * the pipe gets into output. Keys are written to the master once, when the slave has left
 * canonical mode or after ten seconds. Once waitpid reaps the child, what is left is drained and
 * the exit code or signal is recorded.
 */
#include "tests/support/terminal_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vx::test {

namespace {

bool inSingleKeyMode(int terminal) {
    struct termios mode {};
    // Single-key mode means ICANON is off on the slave; a failed tcgetattr counts as not yet
    // switched.
    return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

// Reads what is there; false at the end (a terminal's end is EIO).
bool drain(int fd, std::string& sink) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) sink.append(buffer, static_cast<size_t>(got));
    return got > 0;
}

}  // namespace

ProcessResult runOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingDir, bool outputOnTerminal,
                            const std::string& keys, const std::vector<std::string>& environment) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    // The parent keeps its own slave descriptor open for inSingleKeyMode until the child has
    // ended.
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    int out[2];
    if (slave < 0 || ::pipe(out) != 0) throw std::runtime_error("no pty or pipe");

    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(workingDir.c_str()) != 0) ::_exit(127);
        ::dup2(slave, 0);
        ::dup2(outputOnTerminal ? slave : out[1], 1);
        ::dup2(slave, 2);
        ::close(slave);
        ::close(master);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        // Entries given here come after LC_ALL is set, so one naming LC_ALL replaces it; putenv
        // keeps pointers into these strings, which live in the child until execv.
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);

    ProcessResult result;
    // With no keys there is nothing to type, so the wait for single-key mode is skipped.
    bool keysTyped = keys.empty();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    while (!ended) {
        pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
        ::poll(fds, 2, 20);
        if (fds[0].revents & POLLIN) drain(master, result.errors);
        if (fds[1].revents & (POLLIN | POLLHUP)) drain(out[0], result.output);
        if (!keysTyped && (inSingleKeyMode(slave) ||
                           std::chrono::steady_clock::now() - start > std::chrono::seconds(10))) {
            // A short write ends the loop before the child is reaped; status then stays 0, so
            // exitCode is set to 0.
            if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
            keysTyped = true;
        }
        // WNOHANG lets polling go on while the child runs; status is filled only by the call that
        // reaps it.
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    // What is still on its way.
    ::close(slave);
    // The parent closed its write end of the pipe, so this read returns 0, ending the loop, once
    // the child's copies are gone.
    while (drain(out[0], result.output)) {
    }
    pollfd rest = {master, POLLIN, 0};
    // The master is drained while data arrives within 50 ms; a read that returns 0 or fails, such
    // as with EIO, ends it.
    while (::poll(&rest, 1, 50) == 1 && drain(master, result.errors)) {
    }
    ::close(master);
    ::close(out[0]);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace vx::test
