/*
 * Runs the built Windows stub under Wine for tests. wineEnvironment builds the extra variables
 * each run gets: the prefix, silenced debug output, TZ=UTC unless the caller names TZ, LC_ALL,
 * then the caller's own entries. Its first call also starts a persistent wineserver. runUnderWine
 * and runUnderWineWithFileSizeLimit hand wine, or a bash wrapper around it, to runProcess.
 * runStoppedUnderWine forks Wine itself, so it can watch the working folder for a temporary file
 * and signal the process mid-run. Every program is found by searching PATH.
 */
#include "tests/support/wine_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_files.h"

// runStoppedUnderWine reads environ, because it hands execve a complete environment of its own.
extern char** environ;

namespace vx::test {

namespace {

namespace fs = std::filesystem;

// Returns the first PATH folder holding an executable of that name, or an empty path when PATH is
// unset or nothing matches; empty PATH entries are skipped rather than taken as the current
// folder.
fs::path findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// What Wine runs with, besides the inherited environment.
std::vector<std::string> wineEnvironment(const std::vector<std::string>& environment) {
#ifdef VELDORAX_WINE_PREFIX
    std::vector<std::string> result{"WINEPREFIX=" VELDORAX_WINE_PREFIX, "WINEDEBUG=-all"};
#else
    std::vector<std::string> result;
    // Without a configured prefix no environment is built; wineMissing reports the same condition
    // as a message.
    throw std::logic_error("no Wine prefix configured");
#endif
    // rfind with position 0 tests for a prefix, so only an entry starting with TZ= counts.
    const bool zoneGiven = std::any_of(environment.begin(), environment.end(),
                                       [](const std::string& e) { return e.rfind("TZ=", 0) == 0; });
    if (!zoneGiven) result.emplace_back("TZ=UTC");
    // Wine reads the arguments' names in the locale's character set.
    result.emplace_back("LC_ALL=C.UTF-8");
    result.insert(result.end(), environment.begin(), environment.end());
    // One Wine server for the test program's runs, not one per run: it
    // stays 20 seconds after the last. Its output goes nowhere, or the
    // run would wait for the server's end.
    static const bool serverKept = [&result] {
        runProcess(findOnPath("bash"), {"-c", "wineserver --persistent=20 </dev/null >/dev/null 2>&1"},
                   fs::current_path(), {}, result);
        return true;
    }();
    (void)serverKept;
    return result;
}

bool temporaryFileIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        // A temporary file is recognized only by a name that begins with .vx.
        if (entry.path().filename().string().rfind(".vx", 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::string wineMissing() {
#if !defined(VELDORAX_WINDOWS_STUB_PATH) || !defined(VELDORAX_WINE_PREFIX)
    return "the Windows stub is not built here (it needs i686-w64-mingw32-g++, from g++-mingw-w64-i686)";
#else
    // Wine is checked before the stub file, so when both are missing Wine is the one reported.
    if (findOnPath("wine").empty()) return "Wine is not installed (Debian packages wine and wine32:i386)";
    if (!fs::exists(VELDORAX_WINDOWS_STUB_PATH)) return "no Windows stub at " VELDORAX_WINDOWS_STUB_PATH;
    return {};
#endif
}

fs::path windowsStubPath() {
#ifdef VELDORAX_WINDOWS_STUB_PATH
    return VELDORAX_WINDOWS_STUB_PATH;
#else
    return {};
#endif
}

// The image is the stub's bytes followed directly by the archive, with nothing in between.
void writeWindowsSelfExtractor(const fs::path& path, const std::vector<uint8_t>& archive) {
    if (windowsStubPath().empty()) throw std::logic_error("no Windows stub built");
    std::vector<uint8_t> image = readFileBytes(windowsStubPath());
    image.insert(image.end(), archive.begin(), archive.end());
    writeFileBytes(path, image);
}

ProcessResult runUnderWine(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& workingDir, const std::string& input,
                           const std::vector<std::string>& environment) {
    std::vector<std::string> wineArguments{program.string()};
    wineArguments.insert(wineArguments.end(), arguments.begin(), arguments.end());
    // Wine takes the Windows program as its first argument, with the caller's arguments after it.
    return runProcess(findOnPath("wine"), wineArguments, workingDir, input, wineEnvironment(environment));
}

ProcessResult runUnderWineWithFileSizeLimit(const fs::path& program, const std::vector<std::string>& arguments,
                                            const fs::path& workingDir, unsigned kib) {
    // An ignored signal stays ignored across exec: Wine's write then fails.
    std::vector<std::string> shellArguments{
        "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; exec \"$0\" \"$@\"",
        findOnPath("wine").string(), program.string()};
    // Bash hands the word after the script to it as $0 and the rest as $@, so exec runs wine with
    // the program and these arguments inside the limit; bash counts ulimit -f in 1024-byte blocks,
    // matching kib.
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runProcess(findOnPath("bash"), shellArguments, workingDir, {}, wineEnvironment({}));
}

ProcessResult runStoppedUnderWine(const fs::path& program, const fs::path& workingDir, int signal,
                                  bool* temporarySeen) {
    // execve replaces the whole environment, so it is built here: Wine's entries first, then each
    // inherited entry whose name none of them sets.
    std::vector<std::string> environment = wineEnvironment({});
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // name keeps the '=', so PATH= does not match PATHEXT=. An entry without '=' gives npos +
        // 1, which wraps to 0, and so an empty name. That matches every set entry, so such an
        // entry is dropped.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool overridden = std::any_of(environment.begin(), environment.end(),
                                            [&name](const std::string& set) { return set.rfind(name, 0) == 0; });
        if (!overridden) environment.push_back(entry);
    }
    std::vector<std::string> argumentStrings{findOnPath("wine").string(), program.string()};
    std::vector<char*> argv;
    for (auto& a : argumentStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int console[2];
    if (::pipe(console) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Standard input and error go to /dev/null, and standard output goes to the console pipe,
        // which is not read until after the signal.
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing < 0 || ::chdir(workingDir.c_str()) != 0) ::_exit(127);
        ::dup2(nothing, 0);
        ::dup2(console[1], 1);
        ::dup2(nothing, 2);
        ::close(console[0]);
        ::close(console[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(console[1]);
    bool seen = false;
    // Checks every 20 ms for at most 60000 ms, one minute, and stops as soon as a .vx file
    // appears; the signal is sent either way.
    for (int waited = 0; waited < 60000 && !seen; waited += 20) {
        seen = temporaryFileIn(workingDir);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (temporarySeen != nullptr) *temporarySeen = seen;
    ::kill(pid, signal);
    // The console is read to its end before waitpid, so the child is reaped only after its pipe
    // has closed.
    ProcessResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(console[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
    ::close(console[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only one of exitCode and signal is set, depending on how the process ended.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace vx::test
