// Runs the DOS stub in DOSBox, headless and in one go: a folder is mounted
// as C:, the runs are batch lines in the configuration's [autoexec], and
// each run's console and errorlevel land in files read afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::test {

// Why the DOS stub cannot be run here (no DOSBox, no stub built); empty
// when it can.
std::string dosBoxMissing();

// Skips the test when DOSBox or the DOS stub is missing, unless
// VELDORAX_REQUIRE_DOS is set (as in CI), where that fails it.
#define SKIP_WITHOUT_DOSBOX()                                                              \
    do {                                                                                   \
        const std::string missing = ::vx::test::dosBoxMissing();                           \
        if (!missing.empty()) {                                                            \
            if (std::getenv("VELDORAX_REQUIRE_DOS") != nullptr) FAIL() << missing;         \
            GTEST_SKIP() << missing;                                                       \
        }                                                                                  \
    } while (false)

// Where the build put the DOS stub; empty where it built none.
std::filesystem::path dosStubPath();

// The test build's DOS stub that reports its data segment and memory blocks
// when it ends; empty where it built none.
std::filesystem::path dosReportStubPath();

// The built DOS stub (or stub) with archive behind it, as path.
void writeDosSelfExtractor(const std::filesystem::path& path, const std::vector<uint8_t>& archive,
                           const std::filesystem::path& stub = dosStubPath());

class DosBoxSession {
public:
    // folder: the host folder that DOS sees as C:.
    explicit DosBoxSession(std::filesystem::path drive) : drive_(std::move(drive)) {}

    // A run of "VELDORAX.EXE <arguments>" from C:\<folder>, with keys (if
    // any) as its redirected input, between the batch lines before and after
    // (if any). Returns the run's number.
    size_t addRun(const std::string& folder, const std::string& arguments = "",
                  const std::string& keys = "", const std::string& before = "",
                  const std::string& after = "");
    // The same with a command line of its own (program and arguments).
    size_t addCommand(const std::string& folder, const std::string& command,
                      const std::string& before = "", const std::string& after = "");

    // Starts DOSBox once for every run added; throws when it does not end.
    void run();

    // What the run wrote to its (redirected) console.
    std::string output(size_t run) const;
    // Its errorlevel: 0, 1, 2, 3 (3 to 6), 7, 8 (8 to 129), 130 or 131 (and above).
    int errorLevel(size_t run) const;

private:
    struct Run {
        std::string folder;
        std::string command;
        std::string keys;
        std::string before;
        std::string after;
    };
    std::filesystem::path drive_;
    std::vector<Run> runs_;
};

}  // namespace vx::test
