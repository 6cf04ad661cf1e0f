#include "tests/support/wine_runner.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_files.h"

namespace vx::test {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

std::string wineMissing() {
#if !defined(VELDORAX_WINDOWS_STUB_PATH) || !defined(VELDORAX_WINE_PREFIX)
    return "the Windows stub is not built here (it needs i686-w64-mingw32-g++, from g++-mingw-w64-i686)";
#else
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

void writeWindowsSelfExtractor(const fs::path& path, const std::vector<uint8_t>& archive) {
    if (windowsStubPath().empty()) throw std::logic_error("no Windows stub built");
    std::vector<uint8_t> image = readFileBytes(windowsStubPath());
    image.insert(image.end(), archive.begin(), archive.end());
    writeFileBytes(path, image);
}

ProcessResult runUnderWine(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& workingDir, const std::string& input,
                           const std::vector<std::string>& environment) {
#ifdef VELDORAX_WINE_PREFIX
    std::vector<std::string> wineArguments{program.string()};
    wineArguments.insert(wineArguments.end(), arguments.begin(), arguments.end());
    std::vector<std::string> wineEnvironment{"WINEPREFIX=" VELDORAX_WINE_PREFIX, "WINEDEBUG=-all"};
    const bool zoneGiven = std::any_of(environment.begin(), environment.end(),
                                       [](const std::string& e) { return e.rfind("TZ=", 0) == 0; });
    if (!zoneGiven) wineEnvironment.emplace_back("TZ=UTC");
    // Wine reads the arguments' names in the locale's character set.
    wineEnvironment.emplace_back("LC_ALL=C.UTF-8");
    wineEnvironment.insert(wineEnvironment.end(), environment.begin(), environment.end());
    // One Wine server for the test program's runs, not one per run: it
    // stays 20 seconds after the last. Its output goes nowhere, or the
    // run would wait for the server's end.
    static const bool serverKept = [&wineEnvironment] {
        runProcess(findOnPath("bash"), {"-c", "wineserver --persistent=20 </dev/null >/dev/null 2>&1"},
                   fs::current_path(), {}, wineEnvironment);
        return true;
    }();
    (void)serverKept;
    return runProcess(findOnPath("wine"), wineArguments, workingDir, input, wineEnvironment);
#else
    (void)program, (void)arguments, (void)workingDir, (void)input, (void)environment;
    throw std::logic_error("no Wine prefix configured");
#endif
}

}  // namespace vx::test
