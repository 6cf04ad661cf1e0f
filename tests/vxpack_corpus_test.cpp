// list and test on the archives of an independent implementation: each
// member listed as its MANIFEST says, and each expanded soundly, the
// method-3 pair that carries a byte from one member into the next included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Each value is kept as text, so it compares with list's columns without any number parsing.
struct ManifestLine {
    std::string name;
    std::string method;
    std::string original;
    std::string packed;
    std::string crc;
};

// "NAME  method  N  original  X  packed  Y  crc Z"
std::vector<ManifestLine> readManifest(const fs::path& path) {
    // A line needs nine words, and the label words are read into label and thrown away; a shorter
    // line, such as a blank one, is skipped.
    std::vector<ManifestLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        ManifestLine m;
        std::string label;
        if (words >> m.name >> label >> m.method >> label >> m.original >> label >> m.packed >>
            label >> m.crc) {
            lines.push_back(m);
        }
    }
    return lines;
}

// Splits on any whitespace, so runs of spaces give no empty words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

TEST(VxpackCorpus, ListMatchesManifestAndTestPasses) {
    size_t cases = 0;
    // Here a case is a folder with a MANIFEST, not, as in corpusCases, one with archive.bin.
    for (const auto& entry : fs::directory_iterator(corpusPath(""))) {
        if (!fs::exists(entry.path() / "MANIFEST")) continue;
        ++cases;
        const std::string name = entry.path().filename().string();
        const auto manifest = readManifest(entry.path() / "MANIFEST");
        ASSERT_FALSE(manifest.empty()) << name;

        // vxpack runs inside the case folder, so the archive can be named relatively.
        const ProcessResult list = runProcess(VELDORAX_VXPACK_PATH, {"list", "archive.bin"}, entry.path());
        EXPECT_EQ(list.exitCode, 0) << name << ": " << list.errors;
        std::istringstream listed(list.output);
        std::string line;
        size_t found = 0;
        while (std::getline(listed, line)) {
            const auto w = words(line);
            // method, packed, original, saved, date, time, CRC, name
            if (w.size() != 8) continue;
            // A listed line is matched to manifest entries by name alone, from its eighth word.
            for (const ManifestLine& m : manifest) {
                if (w[7] != m.name) continue;
                ++found;
                EXPECT_EQ(w[0], m.method) << name << " " << m.name;
                EXPECT_EQ(w[1], m.packed) << name << " " << m.name;
                EXPECT_EQ(w[2], m.original) << name << " " << m.name;
                EXPECT_EQ(w[6], m.crc) << name << " " << m.name;
            }
        }
        // Lines with other word counts, such as headers or totals, never add to found, so this
        // needs one eight-word line per manifest entry.
        EXPECT_EQ(found, manifest.size()) << name << ":\n" << list.output;

        const ProcessResult test = runProcess(VELDORAX_VXPACK_PATH, {"test", "archive.bin"}, entry.path());
        EXPECT_EQ(test.exitCode, 0) << name << ":\n" << test.output;
        // test's summary must name the member count, e.g. "3 member" for three members, which "3
        // members" also contains.
        EXPECT_NE(test.output.find(std::to_string(manifest.size()) + " member"), std::string::npos)
            << name << ":\n" << test.output;
    }
    // An empty corpus folder must not pass with no checks made.
    EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace vx::test
