// What vxpack refuses: exit status 1, a message naming the culprit, and not
// a byte written (an output that was there before stays as it was).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_reader.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Every entry under dir with its contents (folders as "<dir>").
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Names are relative to dir and kept in a std::map, so two snapshots compare equal regardless
    // of the order the directory iterator visits entries.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) {
            entries[name] = "<dir>";
        } else if (fs::file_size(entry.path()) < 4096) {
            const auto bytes = readFileBytes(entry.path());
            entries[name] = std::string(bytes.begin(), bytes.end());
        } else {
            entries[name] = "<" + std::to_string(fs::file_size(entry.path())) + " bytes>";
        }
    }
    return entries;
}

TEST(VxpackRefusal, NothingIsWrittenAndTheCulpritIsNamed) {
    // The what field labels failures. The prepare hook alters the folder after the standard files
    // exist. The arguments are passed exactly as listed, and message need only appear somewhere in
    // standard error.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> arguments;
        const char* message;
    };
    // Used by the cases that need only the four standard files.
    const auto nothing = [](const fs::path&) {};
    // 256 characters, one past the 255 that the expected message names.
    const std::string longText(256, 't');
    const Case cases[] = {
        {"folder among the inputs", [](const fs::path& d) { fs::create_directory(d / "sub"); },
         {"create", "OUT.EXE", "long name.txt", "sub"}, "'sub' is a folder: an archive holds files only"},
        {"same input twice", nothing, {"create", "OUT.EXE", "a.txt", "b.txt", "./a.txt"},
         "'./a.txt' is the same file as 'a.txt'"},
        {"method for no file", nothing, {"create", "OUT.EXE", "a.txt", "--method", "9"},
         "--method 9 applies to the FILEs after it, and none follows"},
        {"input too large", [](const fs::path& d) { fs::resize_file(d / "a.txt", MAX_ORIGINAL_SIZE + 1); },
         {"create", "OUT.EXE", "b.txt", "a.txt"}, "'a.txt' is 30081024 bytes"},
        {"missing input", nothing, {"create", "OUT.EXE", "a.txt", "none.txt"}, "'none.txt'"},
        {"output folder missing", nothing, {"create", "gone/OUT.EXE", "a.txt"}, "'gone/OUT.EXE'"},
        {"output folder a file", nothing, {"create", "--bare", "a.txt/OUT.ARC", "b.txt"}, "'a.txt/OUT.ARC'"},
        {"output a folder", [](const fs::path& d) { fs::create_directory(d / "DIR.EXE"); },
         {"create", "DIR.EXE", "a.txt"}, "'DIR.EXE'"},
        {"text too long", nothing, {"create", "OUT.EXE", "--text", longText, "a.txt"}, "255"},
        {"text with a character DOS lacks", nothing, {"create", "OUT.EXE", "--text", "10 \u20AC", "a.txt"},
         "'\u20AC' (U+20AC) has no form in the DOS character set"},
        {"text that is not UTF-8", nothing, {"create", "OUT.EXE", "--text", "caf\xE9", "a.txt"},
         "not UTF-8 at byte 4"},
        {"unknown method", nothing, {"create", "OUT.EXE", "--method", "4", "a.txt"}, "'4'"},
        {"stub without configuration block", nothing,
         {"create", "--stub", "b.txt", "OUT.EXE", "a.txt"}, "'b.txt'"},
        {"attach damaged archive", nothing, {"attach", "a.txt", "OUT.EXE"}, "'a.txt'"},
        {"attach onto itself", nothing, {"attach", "OUT.EXE", "./OUT.EXE"}, "is both the ARCHIVE and the OUTPUT"},
        {"list a program without an archive", nothing, {"list", "/bin/ls"},
         "'/bin/ls' is neither an archive nor a self-extracting file (no record at its start"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps one case's leftovers out of the next case's snapshot.
        TempDir dir;
        writeFileBytes(dir / "a.txt", bytesOf("some text"));
        writeFileBytes(dir / "b.txt", bytesOf("more text"));
        // OUT.EXE exists beforehand, so the snapshot check proves a refusal leaves an earlier
        // output as it was, not merely that no new file appears.
        writeFileBytes(dir / "OUT.EXE", bytesOf("an earlier output"));
        writeFileBytes(dir / "long name.txt", bytesOf("to be renamed"));
        // prepare runs after the standard files are written, so it can resize a.txt or add folders
        // beside them.
        c.prepare(dir.path());
        // Taken after prepare, so the changes prepare makes are part of the baseline.
        const auto before = snapshot(dir.path());

        const ProcessResult result = runVxpack(c.arguments, dir.path());
        EXPECT_EQ(result.exitCode, 1) << c.what;
        // A substring check: "'4'" only requires the culprit to be quoted somewhere in the
        // message.
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.what << ": " << result.errors;
        EXPECT_EQ(result.output, "") << c.what;
        EXPECT_EQ(result.errors.find("renamed"), std::string::npos) << c.what << ": " << result.errors;
        // Compares the whole tree, catching stray temporary or partial files as well as changed
        // ones.
        EXPECT_EQ(snapshot(dir.path()), before) << c.what;
    }
}

// The record reader takes an originalSize up to 30,081,023 bytes.
TEST(VxpackRefusal, LargestMemberIsAccepted) {
    TempDir dir;
    // Created empty and then extended with zero bytes by resize_file, so the test never builds the
    // 30 MB in memory.
    writeFileBytes(dir / "BIG.DAT", {});
    fs::resize_file(dir / "BIG.DAT", MAX_ORIGINAL_SIZE);
    const ProcessResult result =
        runVxpack({"create", "--bare", "OUT.ARC", "--method", "3", "BIG.DAT"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const auto archive = readFileBytes(dir / "OUT.ARC");
    const auto listing = pack::readArchive(archive);
    ASSERT_EQ(listing.records.size(), 1u);
    // Exactly MAX_ORIGINAL_SIZE passes, while the refusal case at MAX_ORIGINAL_SIZE + 1 fails: the
    // two tests pin the boundary from both sides.
    EXPECT_EQ(listing.records[0].header.originalSize, MAX_ORIGINAL_SIZE);
}

TEST(VxpackCommandLine, HelpAndUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* output;  // at the start of standard output
        const char* error;   // somewhere in standard error
    };
    // Help and version requests go to standard output with status 0. Usage errors go to standard
    // error with status 1.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: vxpack COMMAND", ""},
        {{"--version"}, 0, "vxpack 1.0.0\n", ""},
        {{"create", "--help"}, 0, "Usage: vxpack create", ""},
        {{"attach", "-h"}, 0, "Usage: vxpack attach", ""},
        {{"list", "--help"}, 0, "Usage: vxpack list", ""},
        {{"test", "--help"}, 0, "Usage: vxpack test", ""},
        {{}, 1, "", "Usage: vxpack COMMAND"},
        {{"unpack", "x"}, 1, "", "unknown command 'unpack'"},
        {{"create", "OUT.EXE"}, 1, "", "nothing to pack"},
        {{"create", "--level", "9", "OUT.EXE", "a"}, 1, "", "unknown option '--level'"},
        {{"create", "OUT.EXE", "a", "--method"}, 1, "", "--method needs a value"},
        {{"list"}, 1, "", "no FILE"},
        {{"test", "a", "b"}, 1, "", "one FILE"},
        {{"attach", "a"}, 1, "", "ARCHIVE and an OUTPUT"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const ProcessResult result = runVxpack(c.arguments, dir.path());
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(result.exitCode, c.exitCode) << what;
        // rfind(prefix, 0) == 0 tests "starts with". An empty expected output always matches, so
        // error cases place no demand on standard output.
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << what << ": " << result.output;
        // An empty expected error is found at position 0, so help cases place no demand on
        // standard error.
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << what << ": " << result.errors;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A value the option takes from the command line is missed once.
    const ProcessResult noText = runVxpack({"create", "OUT.EXE", "a", "--text"}, dir.path());
    // Exact equality fixes the "vxpack: create:" prefix, the pointer to the command's help and the
    // final newline. It also proves the message is printed only once, with nothing else on
    // standard error.
    EXPECT_EQ(noText.errors, "vxpack: create: option --text needs a value (see 'vxpack create --help')\n");
}

}  // namespace
}  // namespace vx::test
