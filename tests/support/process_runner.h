// Runs a program as a real process: chosen working folder, arguments and
// standard input; standard output and the exit status captured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vx::test {

struct ProcessResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    int exitCode = -1;   // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    long peakKilobytes = 0;  // its largest resident size
};

// The child runs under LC_ALL=C (the exact DOS bytes on its console) unless
// environment sets LC_ALL itself.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDir, const std::string& input = {},
                         const std::vector<std::string>& environment = {});

// The vxpack the build made, run as runProcess runs a program.
ProcessResult runVxpack(const std::vector<std::string>& arguments, const std::filesystem::path& workingDir,
                        const std::string& input = {});

// The built stub, copied with an archive behind it as dir/VELDORAX.EXE.
std::filesystem::path makeSelfExtractor(const std::filesystem::path& dir,
                                        const std::vector<uint8_t>& archive,
                                        const std::string& name = "VELDORAX.EXE");

// Runs dir/VELDORAX.EXE from dir with --raw (the DOS program's console
// bytes, all on standard output) before the arguments.
ProcessResult runSelfExtractor(const std::filesystem::path& dir,
                               const std::vector<std::string>& arguments = {},
                               const std::string& input = {});

// Runs dir/VELDORAX.EXE --raw from dir under LC_ALL=C with a console pipe of 4,096
// bytes that is not read until the stub has filled it and blocks; then calls
// whileHeld and reads the console to the end. input is standard input.
ProcessResult runHeldSelfExtractor(const std::filesystem::path& dir, const std::string& input,
                                   const std::function<void()>& whileHeld);
inline constexpr size_t HELD_CONSOLE_SIZE = 4096;

// Runs dir/VELDORAX.EXE --raw from dir with a console nobody reads, waits until it
// blocks on the full console pipe, then sends it signal. temporarySeen tells
// whether a temporary file (".vx...") stood in dir at that moment.
ProcessResult runStoppedSelfExtractor(const std::filesystem::path& dir, int signal,
                                      bool* temporarySeen = nullptr);

}  // namespace vx::test
