// Runs the extractor in-process on the real host platform: a temporary
// working folder (the current directory while the session lives), console
// output captured in a file, key input taken from a file, and the fault
// injector in front of the host table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/host_platform.h"
#include "tests/support/test_files.h"

namespace vx::test {

struct SessionOptions {
    std::vector<std::string> arguments;  // the command line after the program name
    std::string keys;                    // what key input holds
    uint32_t arenaParagraphs = DEFAULT_ARENA_PARAGRAPHS;
};

class HostSession {
public:
    explicit HostSession(const SessionOptions& options = {});
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    const std::filesystem::path& dir() const { return dir_.path(); }
    FaultInjector& faults() { return faults_; }

    // Writes the self-extracting file as the program's own file (the test
    // binary's configuration block says: archive at 0, "VELDORAX.EXE").
    void writeOwnFile(std::span<const uint8_t> archive);

    // Resets the process-wide state and runs start-up and the walk.
    uint8_t run();

    // Everything written to the console so far.
    std::string console() const;

private:
    TempDir dir_;
    std::filesystem::path previousDir_;
    int consoleFd_ = -1;
    int keyboardFd_ = -1;
    FaultInjector faults_{};
};

// Files in dir other than the program's own, by name, with their contents.
std::vector<std::pair<std::string, std::vector<uint8_t>>> listFiles(
    const std::filesystem::path& dir, const std::string& except = "VELDORAX.EXE");

}  // namespace vx::test
