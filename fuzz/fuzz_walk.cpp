// The whole walk on arbitrary archive bytes: record reader, member
// extraction and the expansion loop, on the real host layer, in a folder of
// its own below the current one, emptied before every run. Key input is at its end, so every question
// is answered N.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/exit_code.h"
#include "driver/extraction_context.h"
#include "driver/program_entry.h"
#include "expanders/run_length_expander.h"
#include "platform/host_platform.h"

namespace {

int nullFd = -1;
std::filesystem::path startDir;
std::filesystem::path scratchDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer keeps relative paths of its own, so the current folder is
    // only changed for the length of one run.
    startDir = std::filesystem::current_path();
    scratchDir = startDir / "walk-scratch";
    std::filesystem::create_directories(scratchDir);
    nullFd = open("/dev/null", O_RDWR);
    if (nullFd < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::filesystem::current_path(scratchDir);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::filesystem::remove_all(entry.path());
    }
    FILE* own = std::fopen("VELDORAX.EXE", "wb");
    if (own == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, own) != size) std::abort();
    std::fclose(own);

    const char* argv[] = {"VELDORAX.EXE"};
    vx::HostOptions options;
    options.consoleFd = nullFd;
    options.keyboardFd = nullFd;
    vx::installDosServices(vx::startHostPlatform(1, argv, options));
    vx::context = vx::ExtractionContext{};
    vx::ExitCode = 0;
    vx::runLengthState = vx::RunLengthState{};
    const uint8_t exitCode = vx::runExtractor();
    std::filesystem::current_path(startDir);
    if (exitCode != 0 && exitCode != 1 && exitCode != 7) std::abort();
    return 0;
}
