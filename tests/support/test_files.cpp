/*
 * Provides file helpers for tests: whole-file byte reads and writes that throw std::runtime_error
 * on failure, text and folder helpers built on them, paths under the VELDORAX_TEST_DATA folder
 * fixed at build time, and TempDir. TempDir makes a unique folder with mkdtemp and removes it with
 * all its contents when destroyed.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vx::test {

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // The iterator pair copies every byte up to end of file; binary mode keeps line ends
    // unchanged.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // trunc drops any earlier contents, so a shorter file leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This second check catches a failure during the write itself, which the check after opening
    // cannot see.
    if (!out) throw std::runtime_error("write failed: " + path.string());
}

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

void writeFiles(const std::filesystem::path& folder, const Files& files) {
    std::filesystem::create_directories(folder);
    // A name holding a subfolder needs that subfolder to exist already, or writeFileBytes throws.
    for (const auto& [name, contents] : files) writeFileBytes(folder / name, bytesOf(contents));
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Only direct entries are named, files and folders alike, in the set's sorted order.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string textOf(const std::filesystem::path& path) {
    const auto bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> manifestNames(const std::filesystem::path& manifest) {
    std::vector<std::string> names;
    std::ifstream in(manifest);
    // Only the first whitespace-separated word of each line is kept, and blank lines add nothing;
    // a manifest that cannot be opened gives an empty list.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
}

std::filesystem::path testDataPath(const std::string& relative) {
    return std::filesystem::path(VELDORAX_TEST_DATA) / relative;
}

std::filesystem::path corpusPath(const std::string& relative) {
    return testDataPath("corpus") / relative;
}

std::vector<std::string> corpusCases() {
    std::vector<std::string> cases;
    for (const auto& entry : std::filesystem::directory_iterator(corpusPath(""))) {
        // A folder counts as a case only if it holds archive.bin; sorting makes the order
        // independent of the directory iterator's.
        if (std::filesystem::exists(entry.path() / "archive.bin")) cases.push_back(entry.path().filename().string());
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldorax-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX inside pattern, so afterwards pattern holds the created
    // folder's name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Every error goes into ignored, so the destructor never throws.
    std::error_code ignored;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // perm_options::add keeps existing bits; since the iterator enters a folder only on the
        // next increment, a folder made unreadable regains its read rights before its entries are
        // listed.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vx::test
