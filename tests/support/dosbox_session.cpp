/*
 * Builds one DOSBox configuration whose [autoexec] batch mounts the drive folder as C:, runs each
 * queued command with its console redirected to a file, and records the errorlevel in one file per
 * threshold. DOSBox is then started once under timeout, and results are read back by run number.
 * addRun and addCommand only queue runs; run must come before output and errorLevel, which
 * otherwise find no files and give "" and 0.
 */
#include "tests/support/dosbox_session.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {

namespace {

namespace fs = std::filesystem;

// Where the runs' consoles and errorlevels go, beside the run folders.
constexpr const char* RESULTS = "RESULTS";
// IF ERRORLEVEL n is true for n and above, so each threshold gets a file; an exit code of 5, for
// example, writes text to the files for 1, 2 and 3, and errorLevel gives 3.
constexpr int ERROR_LEVELS[] = {1, 2, 3, 7, 8, 130, 131};
// The whole batch; the DOS tests stay within seconds when all is well.
constexpr const char* TIME_LIMIT = "300";

// Splits PATH at ':' and returns the first folder's name that access finds executable; empty
// entries never match, and the result is an empty path when nothing is found or PATH is unset.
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

// A run that never wrote its file reads as an empty string.
std::string readText(const fs::path& path) {
    if (!fs::exists(path)) return {};
    const auto bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Gives a DOS path relative to C:'s root, e.g. run 2 and "LOG" give RESULTS\LOG2.TXT; callers add
// the leading backslash.
std::string resultName(size_t run, const std::string& what) {
    return std::string(RESULTS) + "\\" + what + std::to_string(run) + ".TXT";
}

}  // namespace

// Without the build's stub path macro the stub was not built; otherwise DOSBox must be on PATH and
// the stub file must exist.
std::string dosBoxMissing() {
#ifndef VELDORAX_DOS_STUB_PATH
    return "the DOS stub is not built here (it needs g++ -m16, from g++-multilib)";
#else
    if (findOnPath("dosbox").empty()) return "DOSBox is not installed (Debian package dosbox)";
    if (!fs::exists(VELDORAX_DOS_STUB_PATH)) return "no DOS stub at " VELDORAX_DOS_STUB_PATH;
    return {};
#endif
}

fs::path dosStubPath() {
#ifdef VELDORAX_DOS_STUB_PATH
    return VELDORAX_DOS_STUB_PATH;
#else
    return {};
#endif
}

fs::path dosReportStubPath() {
#ifdef VELDORAX_DOS_REPORT_STUB_PATH
    return VELDORAX_DOS_REPORT_STUB_PATH;
#else
    return {};
#endif
}

// The self-extractor is the stub's bytes with the archive appended directly behind them.
void writeDosSelfExtractor(const fs::path& path, const std::vector<uint8_t>& archive, const fs::path& stub) {
    if (stub.empty()) throw std::logic_error("no DOS stub built");
    std::vector<uint8_t> image = readFileBytes(stub);
    image.insert(image.end(), archive.begin(), archive.end());
    writeFileBytes(path, image);
}

// The run's index is its position in runs_, used later with output and errorLevel.
size_t DosBoxSession::addRun(const std::string& folder, const std::string& arguments,
                             const std::string& keys, const std::string& before,
                             const std::string& after) {
    runs_.push_back({folder, "VELDORAX.EXE " + arguments, keys, before, after});
    return runs_.size() - 1;
}

size_t DosBoxSession::addCommand(const std::string& folder, const std::string& command,
                                 const std::string& before, const std::string& after) {
    runs_.push_back({folder, command, "", before, after});
    return runs_.size() - 1;
}

void DosBoxSession::run() {
    fs::create_directories(drive_ / RESULTS);
    std::ostringstream batch;
    batch << "mount c \"" << drive_.string() << "\"\r\nc:\r\n";
    for (size_t i = 0; i < runs_.size(); ++i) {
        const Run& run = runs_[i];
        std::string input;
        if (!run.keys.empty()) {
            // Keys go to KEYS<i>.TXT and become the command's redirected input.
            writeFileBytes(drive_ / RESULTS / ("KEYS" + std::to_string(i) + ".TXT"), bytesOf(run.keys));
            input = " < \\" + resultName(i, "KEYS");
        }
        batch << "cd \\" << run.folder << "\r\n";
        if (!run.before.empty()) batch << run.before << "\r\n";
        batch << run.command << " > \\" << resultName(i, "LOG")
              << input << "\r\n";
        // DOSBox creates a redirection's file even where the IF is false:
        // one file per level, read by its text.
        for (const int level : ERROR_LEVELS) {
            batch << "IF ERRORLEVEL " << level << " ECHO " << level << ">\\"
                  << resultName(i, "E" + std::to_string(level) + "_") << "\r\n";
        }
        if (!run.after.empty()) batch << run.after << "\r\n";
    }
    batch << "exit\r\n";

    // The configuration is written beside the drive folder, not inside it, so it is not visible on
    // C:.
    const fs::path config = drive_.parent_path() / (drive_.filename().string() + ".conf");
    std::ofstream(config, std::ios::binary) << "[sdl]\noutput=surface\n"
                                               "[dosbox]\nmemsize=16\n"
                                               "[cpu]\ncore=normal\ncycles=max\n"
                                               "[mixer]\nnosound=true\n"
                                               "[speaker]\npcspeaker=false\n"
                                               "[autoexec]\n"
                                            << batch.str();
    // timeout ends DOSBox after TIME_LIMIT seconds, which gives a nonzero exit and a throw; the
    // dummy SDL drivers keep it headless.
    const ProcessResult result =
        runProcess(findOnPath("timeout"), {TIME_LIMIT, findOnPath("dosbox").string(), "-conf", config.string()},
                   drive_, "",
                   // DOSBox writes its own settings under HOME: keep them out of the user's.
                   {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + drive_.parent_path().string()});
    if (result.exitCode != 0) {
        throw std::runtime_error("DOSBox ended with " + std::to_string(result.exitCode) + ": " +
                                 result.output + result.errors);
    }
}

std::string DosBoxSession::output(size_t run) const {
    return readText(drive_ / RESULTS / ("LOG" + std::to_string(run) + ".TXT"));
}

int DosBoxSession::errorLevel(size_t run) const {
    int level = 0;
    for (const int threshold : ERROR_LEVELS) {
        const std::string text = readText(drive_ / RESULTS / ("E" + std::to_string(threshold) + "_" +
                                                              std::to_string(run) + ".TXT"));
        // Only a file whose text begins with its own threshold counts, because files for false IFs
        // exist too; the last, highest match wins.
        if (text.rfind(std::to_string(threshold), 0) == 0) level = threshold;
    }
    return level;
}

}  // namespace vx::test
