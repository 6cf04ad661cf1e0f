// Runs a program as a real process: chosen working folder, arguments and
// standard input; standard output and the exit status captured.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vx::test {

struct ProcessResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    int exitCode = -1;   // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
};

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDir, const std::string& input = {},
                         const std::vector<std::string>& environment = {});

// The built stub, copied with an archive behind it as dir/VELDORAX.EXE.
std::filesystem::path makeSelfExtractor(const std::filesystem::path& dir,
                                        const std::vector<uint8_t>& archive,
                                        const std::string& name = "VELDORAX.EXE");

// Runs dir/VELDORAX.EXE from dir.
ProcessResult runSelfExtractor(const std::filesystem::path& dir,
                               const std::vector<std::string>& arguments = {},
                               const std::string& input = {});

}  // namespace vx::test
