// Files and folders for tests: whole-file reads and writes, temporary
// folders that remove themselves, and the paths of the project's test data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vx::test {

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> bytesOf(std::string_view text);

// tests/data/<relative>
std::filesystem::path testDataPath(const std::string& relative);
// tests/data/corpus/<relative>
std::filesystem::path corpusPath(const std::string& relative);
// The corpus's cases (the folders that hold an archive.bin), in name order.
std::vector<std::string> corpusCases();

// Small files by name and text, such as stand in a folder before a run.
using Files = std::vector<std::pair<std::string, std::string>>;

// Makes folder (with its parents) and writes files into it.
void writeFiles(const std::filesystem::path& folder, const Files& files);
// The names of the entries in folder.
std::set<std::string> namesIn(const std::filesystem::path& folder);
// A file's bytes as text.
std::string textOf(const std::filesystem::path& path);
// The member names a corpus MANIFEST lists, one per line, in its order.
std::vector<std::string> manifestNames(const std::filesystem::path& manifest);

// A fresh folder under the system's temporary folder, removed (with its
// contents) when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vx::test
