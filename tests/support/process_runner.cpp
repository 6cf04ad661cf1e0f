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

extern char** environ;

namespace vx::test {

namespace {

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
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("LC_ALL=", 0) != 0) envStrings.emplace_back(*e);
    }
    const bool localeGiven = std::any_of(environment.begin(), environment.end(), [](const std::string& e) {
        return e.rfind("LC_ALL=", 0) == 0;
    });
    if (!localeGiven) envStrings.emplace_back("LC_ALL=C");
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string stdinPath = (scratch / "stdin").string();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(stdinPath.c_str(), O_RDONLY);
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
    while (outOpen || errOpen) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) drainInto(out[0], result.output, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) drainInto(err[0], result.errors, errOpen);
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

std::filesystem::path makeSelfExtractor(const std::filesystem::path& dir,
                                        const std::vector<uint8_t>& archive,
                                        const std::string& name) {
    std::vector<uint8_t> image = readFileBytes(VELDORAX_STUB_PATH);
    image.insert(image.end(), archive.begin(), archive.end());
    const auto path = dir / name;
    writeFileBytes(path, image);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

ProcessResult runSelfExtractor(const std::filesystem::path& dir,
                               const std::vector<std::string>& arguments, const std::string& input) {
    return runProcess(dir / "VELDORAX.EXE", arguments, dir, input);
}

ProcessResult runHeldSelfExtractor(const std::filesystem::path& dir, const std::string& input,
                                   const std::function<void()>& whileHeld) {
    TempDir scratch;
    writeFileBytes(scratch / "stdin", bytesOf(input));
    const std::string stdinPath = (scratch / "stdin").string();
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    if (::fcntl(out[1], F_SETPIPE_SZ, static_cast<int>(HELD_CONSOLE_SIZE)) != static_cast<int>(HELD_CONSOLE_SIZE)) {
        throw std::runtime_error("pipe size not set");
    }
    const std::string program = (dir / "VELDORAX.EXE").string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(stdinPath.c_str(), O_RDONLY);
        if (in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("LC_ALL", "C", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    for (int waited = 0; waited < 3000; ++waited) {
        int pending = 0;
        ::ioctl(out[0], FIONREAD, &pending);
        if (pending >= static_cast<int>(HELD_CONSOLE_SIZE)) break;
        ::usleep(10000);
    }
    ::usleep(50000);  // let it settle in the blocked write
    whileHeld();
    ProcessResult result;
    bool open = true;
    while (open) drainInto(out[0], result.output, open);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProcessResult runStoppedSelfExtractor(const std::filesystem::path& dir, int signal,
                                      bool* temporarySeen) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const std::string program = (dir / "VELDORAX.EXE").string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    const int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
    ProcessResult result;
    for (int waited = 0; waited < 3000; ++waited) {
        int pending = 0;
        ::ioctl(out[0], FIONREAD, &pending);
        if (pending >= capacity - 64) break;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ::close(out[0]);
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            return result;  // ended before it could be stopped
        }
        ::usleep(10000);
    }
    ::usleep(50000);  // let it settle in the blocked write
    if (temporarySeen != nullptr) {
        *temporarySeen = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind(".vx", 0) == 0) *temporarySeen = true;
        }
    }
    ::kill(pid, signal);
    int status = 0;
    // Reading unblocks a writer that the signal did not end.
    std::string ignored;
    bool open = true;
    while (open) drainInto(out[0], ignored, open);
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace vx::test
