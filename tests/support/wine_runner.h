// Runs the Windows stub under Wine, headless, in the prefix that the test
// run made once (tests/wine_prefix.sh, a CTest fixture).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace vx::test {

// Why the Windows stub cannot be run here (no Wine, no stub built); empty
// when it can.
std::string wineMissing();

// Skips the test when Wine or the Windows stub is missing, unless
// VELDORAX_REQUIRE_WINDOWS is set (as in CI), where that fails it.
#define SKIP_WITHOUT_WINE()                                                                \
    do {                                                                                   \
        const std::string missing = ::vx::test::wineMissing();                             \
        if (!missing.empty()) {                                                            \
            if (std::getenv("VELDORAX_REQUIRE_WINDOWS") != nullptr) FAIL() << missing;     \
            GTEST_SKIP() << missing;                                                       \
        }                                                                                  \
    } while (false)

// Where the build put the Windows stub; empty where it built none.
std::filesystem::path windowsStubPath();

// The built Windows stub with archive behind it, as path.
void writeWindowsSelfExtractor(const std::filesystem::path& path, const std::vector<uint8_t>& archive);

// Runs program (a Windows program) under Wine from workingDir, with input
// as its redirected standard input; standard output is a pipe. environment
// adds to Wine's (TZ=UTC unless it names TZ; LC_ALL=C.UTF-8).
ProcessResult runUnderWine(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingDir, const std::string& input = {},
                           const std::vector<std::string>& environment = {});

// As runUnderWine, with files limited to kib KiB and SIGXFSZ ignored, so that
// a write past the limit fails as on a full disk.
ProcessResult runUnderWineWithFileSizeLimit(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::filesystem::path& workingDir, unsigned kib);

// Runs program under Wine from workingDir with a console pipe nobody reads;
// once a temporary file (".vx...") stands in workingDir, sends the process
// signal, then reads the console to the end. temporarySeen tells whether
// one was seen (within a minute).
ProcessResult runStoppedUnderWine(const std::filesystem::path& program, const std::filesystem::path& workingDir,
                                  int signal, bool* temporarySeen);

}  // namespace vx::test
