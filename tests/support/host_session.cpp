/*
 * Sets up one in-process extractor run. The constructor resets the process-wide state (context,
 * ExitCode, runLengthState), creates the console and key files in the temporary folder, and opens
 * them. It then starts the host platform on those descriptors, puts the fault injector's table in
 * front of the host table, and enters the folder last. The destructor goes back to the previous
 * folder and closes both descriptors.
 */
#include "tests/support/host_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "console/exit_code.h"
#include "driver/extraction_context.h"
#include "driver/program_entry.h"
#include "expanders/run_length_expander.h"

namespace vx::test {

HostSession::HostSession(const SessionOptions& options) {
    context = ExtractionContext{};
    ExitCode = 0;
    runLengthState = RunLengthState{};
    previousDir_ = std::filesystem::current_path();
    writeFileBytes(dir_ / ".console", {});
    writeFileBytes(dir_ / ".keys", bytesOf(options.keys));
    // O_APPEND makes every console write land at the end, so console() can read from offset 0 with
    // pread without sharing a file position with the writer.
    consoleFd_ = ::open((dir_ / ".console").c_str(), O_RDWR | O_APPEND);
    keyboardFd_ = ::open((dir_ / ".keys").c_str(), O_RDONLY);
    if (consoleFd_ < 0 || keyboardFd_ < 0) throw std::runtime_error("cannot open session files");
    // Out of the working folder, so they never meet the extractor's files.
    std::filesystem::remove(dir_ / ".console");
    std::filesystem::remove(dir_ / ".keys");

    std::vector<const char*> argv{"VELDORAX.EXE"};
    for (const auto& argument : options.arguments) argv.push_back(argument.c_str());
    HostOptions host;
    host.consoleFd = consoleFd_;
    host.keyboardFd = keyboardFd_;
    host.arenaParagraphs = options.arenaParagraphs;
    DosServices* services =
        startHostPlatform(static_cast<int>(argv.size()), argv.data(), host);
    // The injector is built over the table the host platform returned, and its own table is
    // installed, so every DOS service call of the run passes through faults_.
    initFaultInjector(&faults_, services);
    installDosServices(&faults_.services);
    // The files above were made by full path, so entering the folder can come last.
    std::filesystem::current_path(dir_.path());
}

HostSession::~HostSession() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing when the previous folder can no
    // longer be entered.
    std::filesystem::current_path(previousDir_, ignored);
    ::close(consoleFd_);
    ::close(keyboardFd_);
}

void HostSession::writeOwnFile(std::span<const uint8_t> archive) {
    writeFileBytes(dir_ / "VELDORAX.EXE", archive);
}

// Only calls runExtractor; the process-wide state was reset in the constructor.
uint8_t HostSession::run() { return runExtractor(); }

std::string HostSession::console() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(consoleFd_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> listFiles(
    const std::filesystem::path& dir, const std::string& except) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Skips the excepted name and every entry that is not a regular file. The sort orders by name
    // and then by contents, so the result does not depend on the order in which the directory is
    // listed.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == except || !entry.is_regular_file()) continue;
        files.emplace_back(name, readFileBytes(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace vx::test
