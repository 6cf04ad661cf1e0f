/*
 * Runs programs as child processes made with fork and exec. Standard input comes from a scratch
 * file, and standard output and standard error come back on pipes that are polled until both
 * close; wait4 then gives the status and the peak resident size. The self-extractor helpers build
 * the stub with an archive appended and run it with --raw. The held and stopped variants put the
 * stub on a single console pipe, wait until that pipe is full, and then call back or send a signal
 * before draining the pipe and reaping the child.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "tests/support/test_files.h"

// The parent's environment, copied into the child's below.
extern char** environ;

namespace vx::test {

namespace {

// Makes one read per call. A read of 0 marks the pipe closed; a failed read leaves open set, so
// the caller simply tries again.
void drainInto(int fd, std::string& sink, bool& open) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
        open = false;
    }
}

}  // namespace

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDir, const std::string& input,
                         const std::vector<std::string>& environment) {
    // Standard input comes from a file, so the child meets a real end of input.
    TempDir scratch;
    writeFileBytes(scratch / "stdin", bytesOf(input));
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The exact DOS bytes unless a test asks for a locale of its own.
    // A variable that environment sets replaces the inherited one.
    const auto setByCaller = [&environment](std::string_view entry) {
        // The name keeps its '=', so "LC_ALL=C" gives "LC_ALL=" and a longer name that only begins
        // the same way does not match.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(environment.begin(), environment.end(),
                           [name](const std::string& e) { return e.rfind(name, 0) == 0; });
    };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        // An inherited LC_ALL is always dropped, as is any inherited variable the caller sets.
        // Example: with environment {"LANG=x"}, the inherited LANG is dropped, LC_ALL=C is added,
        // and then LANG=x is appended.
        if (std::string_view(*e).rfind("LC_ALL=", 0) != 0 && !setByCaller(*e)) envStrings.emplace_back(*e);
    }
    const bool localeGiven = std::any_of(environment.begin(), environment.end(), [](const std::string& e) {
        return e.rfind("LC_ALL=", 0) == 0;
    });
    if (!localeGiven) envStrings.emplace_back("LC_ALL=C");
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Prepared before fork, so the child, up to exec, uses only strings built in the parent.
    const std::string stdinPath = (scratch / "stdin").string();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(stdinPath.c_str(), O_RDONLY);
        // A child that cannot open its input or enter the folder exits with 127, the same code
        // used when exec fails.
        if (in < 0 || ::chdir(workingDir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(in);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    bool outOpen = true;
    bool errOpen = true;
    // Both pipes are polled together so that neither can fill and stall the child. The loop ends
    // only when both have read as closed, which is possible because the parent closed its write
    // ends above.
    while (outOpen || errOpen) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // POLLHUP also leads to a read, whose 0 return marks the pipe closed.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) drainInto(out[0], result.output, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) drainInto(err[0], result.errors, errOpen);
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // exitCode stays -1 when the child was ended by a signal.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // On Linux, ru_maxrss is given in kilobytes.
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

std::filesystem::path makeSelfExtractor(const std::filesystem::path& dir,
                                        const std::vector<uint8_t>& archive,
                                        const std::string& name) {
    // The image is the built stub's bytes followed directly by the archive.
    std::vector<uint8_t> image = readFileBytes(VELDORAX_STUB_PATH);
    image.insert(image.end(), archive.begin(), archive.end());
    const auto path = dir / name;
    writeFileBytes(path, image);
    // Sets owner read, write and execute, so that exec can start the file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

ProcessResult runSelfExtractor(const std::filesystem::path& dir,
                               const std::vector<std::string>& arguments, const std::string& input) {
    // --raw is placed before the caller's arguments.
    std::vector<std::string> raw{"--raw"};
    raw.insert(raw.end(), arguments.begin(), arguments.end());
    return runProcess(dir / "VELDORAX.EXE", raw, dir, input);
}

namespace {

// A stub started on a console pipe that the test reads when it chooses.
struct StubOnPipe {
    pid_t pid;
    int console;
};

// Starts dir/VELDORAX.EXE from dir under LC_ALL=C with standard input from
// inputPath and a console pipe of pipeSize bytes (the system's size for 0).
StubOnPipe startOnConsolePipe(const std::filesystem::path& dir, const std::string& inputPath,
                              int pipeSize) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    // F_SETPIPE_SZ returns the size actually set, which can be rounded up; any size other than the
    // one asked for throws.
    if (pipeSize != 0 && ::fcntl(out[1], F_SETPIPE_SZ, pipeSize) != pipeSize) {
        throw std::runtime_error("pipe size not set");
    }
    const std::string program = (dir / "VELDORAX.EXE").string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(inputPath.c_str(), O_RDONLY);
        if (in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("LC_ALL", "C", 1);
        ::execl(program.c_str(), program.c_str(), "--raw", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent keeps only the read end, so the pipe reads as ended once the stub closes its
    // side.
    return {pid, out[0]};
}

void noteEnd(int status, ProcessResult& result) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Waits until the stub has filled its console to within slack bytes and
// blocks writing; false (with how it ended in result) when it ended first.
bool awaitBlocked(const StubOnPipe& stub, int slack, ProcessResult& result) {
    // Polls every 10 ms, up to 3000 times. It stops once the bytes waiting in the pipe reach
    // capacity minus slack; with a slack of 0 that means the pipe is completely full.
    const int capacity = ::fcntl(stub.console, F_GETPIPE_SZ);
    for (int waited = 0; waited < 3000; ++waited) {
        int pending = 0;
        ::ioctl(stub.console, FIONREAD, &pending);
        if (pending >= capacity - slack) break;
        int status = 0;
        // WNOHANG reaps the stub only if it has already ended, so a stub that finishes early is
        // caught without blocking.
        if (::waitpid(stub.pid, &status, WNOHANG) == stub.pid) {
            ::close(stub.console);
            noteEnd(status, result);
            return false;
        }
        ::usleep(10000);
    }
    ::usleep(50000);  // let it settle in the blocked write
    return true;
}

// Reads the console to its end, which also unblocks the stub, and waits for it.
void finish(const StubOnPipe& stub, ProcessResult& result) {
    // Reads until drainInto sees 0 bytes, which happens only after the stub has closed its
    // console.
    bool open = true;
    while (open) drainInto(stub.console, result.output, open);
    ::close(stub.console);
    int status = 0;
    ::waitpid(stub.pid, &status, 0);
    noteEnd(status, result);
}

}  // namespace

ProcessResult runHeldSelfExtractor(const std::filesystem::path& dir, const std::string& input,
                                   const std::function<void()>& whileHeld) {
    TempDir scratch;
    writeFileBytes(scratch / "stdin", bytesOf(input));
    const StubOnPipe stub =
        startOnConsolePipe(dir, (scratch / "stdin").string(), static_cast<int>(HELD_CONSOLE_SIZE));
    ProcessResult result;
    // A stub that ended before its console filled is returned with its exit details, and whileHeld
    // is never called.
    if (!awaitBlocked(stub, 0, result)) return result;
    whileHeld();
    finish(stub, result);
    return result;
}

ProcessResult runStoppedSelfExtractor(const std::filesystem::path& dir, int signal,
                                      bool* temporarySeen) {
    // Standard input is empty, and the pipe keeps the system's default size.
    const StubOnPipe stub = startOnConsolePipe(dir, "/dev/null", 0);
    ProcessResult result;
    if (!awaitBlocked(stub, 64, result)) return result;  // ended before it could be stopped
    if (temporarySeen != nullptr) {
        *temporarySeen = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // Looks only at the folder's top level, for names that begin with ".vx".
            if (entry.path().filename().string().rfind(".vx", 0) == 0) *temporarySeen = true;
        }
    }
    ::kill(stub.pid, signal);
    finish(stub, result);
    // The console text is dropped, so the result holds only how the stub ended.
    result.output.clear();
    return result;
}

ProcessResult runVxpack(const std::vector<std::string>& arguments, const std::filesystem::path& workingDir,
                        const std::string& input) {
    return runProcess(VELDORAX_VXPACK_PATH, arguments, workingDir, input);
}

}  // namespace vx::test
