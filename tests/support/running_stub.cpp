/*
 * Starts the stub as a child process that the test drives while it runs, on either two pipes or
 * one pseudo-terminal whose master side is both console and keyboard. The child enters the folder
 * and, in the terminal case, starts a session of its own and takes the terminal as its controlling
 * terminal. readSome adds console bytes to output_, and waitFor loops on it with a deadline.
 * finish ends input on pipes, reads until the child is reaped, drains what is left, and fills in a
 * ProcessResult. The destructor kills and reaps a stub that has not ended.
 */
#include "tests/support/running_stub.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vx::test {

RunningStub::RunningStub(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                         bool onTerminal) {
    std::vector<std::string> argvStrings{(dir / "VELDORAX.EXE").string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    int childIn = -1;
    int childOut = -1;
    std::string terminalName;
    if (onTerminal) {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        // O_CLOEXEC keeps the master side out of the stub, which opens the slave side by name.
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        terminalName = ::ptsname(terminal_);
        // One descriptor serves both roles, so the destructor closes it only once.
        console_ = keyboard_ = terminal_;
    } else {
        int in[2];
        int out[2];
        // All four pipe ends close on exec; the dup2 copies onto 0, 1 and 2 do not carry that
        // flag, so only those survive in the stub.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        childIn = in[0];
        keyboard_ = in[1];
        childOut = out[1];
        console_ = out[0];
    }

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        if (onTerminal) {
            // A session of its own, so that the terminal becomes its controlling one.
            ::setsid();
            const int slave = ::open(terminalName.c_str(), O_RDWR);
            if (slave < 0) ::_exit(127);
            ::ioctl(slave, TIOCSCTTY, 0);
            childIn = childOut = slave;
        }
        ::dup2(childIn, 0);
        ::dup2(childOut, 1);
        ::dup2(childOut, 2);
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent drops the child's ends, so the stub sees end of input when keyboard_ closes, and
    // the console reads as ended when the stub exits.
    if (!onTerminal) {
        ::close(childIn);
        ::close(childOut);
    }
}

RunningStub::~RunningStub() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) {
        ::close(terminal_);
    } else {
        if (console_ >= 0) ::close(console_);
        if (keyboard_ >= 0) ::close(keyboard_);
    }
}

int RunningStub::readSome(int timeoutMs) {
    pollfd watched{console_, POLLIN, 0};
    // A poll that times out or fails counts as nothing read.
    if (::poll(&watched, 1, timeoutMs) <= 0) return 0;
    char buffer[4096];
    const ssize_t n = ::read(console_, buffer, sizeof buffer);
    // A terminal whose last user is gone reads as EIO.
    if (n <= 0) return -1;
    output_.append(buffer, static_cast<size_t>(n));
    return 1;
}

bool RunningStub::waitFor(const std::string& text) {
    // A ten-second deadline, checked between reads that each wait at most 100 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (readSome(100) < 0) return false;
    }
    return true;
}

void RunningStub::type(const std::string& keys) {
    // A single write; a partial write throws rather than being retried.
    if (::write(keyboard_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("keys not typed");
    }
}

void RunningStub::signal(int number) { ::kill(pid_, number); }

ProcessResult RunningStub::finish() {
    // Only on pipes: closing keyboard_ gives the stub end of input.
    if (terminal_ < 0 && keyboard_ >= 0) {
        ::close(keyboard_);  // the end of input
        keyboard_ = -1;
    }
    int status = 0;
    // On a terminal the master side never reads as ended while it is open:
    // once the stub is gone, take what is left and stop.
    while (!ended_) {
        if (readSome(100) < 0) break;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
    }
    // Takes whatever the console still holds, without waiting.
    while (readSome(0) > 0) {
    }
    // Blocks for the status when reading stopped before the stub was reaped.
    if (!ended_) ::waitpid(pid_, &status, 0);
    ended_ = true;
    ProcessResult result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = output_;
    return result;
}

}  // namespace vx::test
