// Member names from host names, and the names a self-extracting file may take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "driver/record_reader.h"
#include "driver/unsafe_names.h"
#include "packer/dos_name.h"
#include "tests/support/host_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {
namespace {

bool readerAccepts(const std::string& name) {
    MemberHeader header{};
    header.marker = MEMBER_MARKER;
    header.method = METHOD_STORED;
    if (name.size() >= MEMBER_NAME_SIZE) return false;
    std::memcpy(header.name, name.data(), name.size());
    return isMemberHeaderPlausible(header) && isUnsafeName(name.c_str()) == 0;
}

// One mapper for the whole table: later rows clash with earlier ones.
TEST(DosNameMapper, MapsHostNamesInOrder) {
    struct Row {
        const char* host;
        const char* member;
        bool reported;
    };
    const Row rows[] = {
        {"readme.txt", "README.TXT", false},
        {"README.TXT", "README~1.TXT", true},       // clash
        {"long name.txt", "LONG_N~1.TXT", true},    // blank, too long
        {"long name.txt", "LONG_N~2.TXT", true},    // the same name from another folder
        {"backup.2024.log", "BACKUP~1.LOG", true},  // only the last dot stays
        {"notes.text", "NOTES~1.TEX", true},        // extension too long
        {"a+b=c[1].dat", "A_B_C_1_.DAT", true},     // characters DOS refuses
        {"a\\b:c", "A_B_C", true},                  // path characters in a host name
        {"caf\xC3\xA9.txt", "CAFE.TXT", true},      // an accented letter is its base letter
        {"e\xCC\x81t\xC3\xA9.md", "ETE.MD", true},   // a combining accent goes with its letter
        {"\xC5\x92uvre.txt", "OEUVRE.TXT", true},   // a ligature is two letters
        {"\xC3\x9F\xC5\x82.c", "SSL.C", true},
        {"\xE2\x82\xAC.txt", "_.TXT", true},        // one '_' per other character, not per byte
        {"\xC3(\xFF.txt", "_(_.TXT", true},          // bytes that are not UTF-8
        {"tab\there", "TAB_HERE", true},
        {".profile", "_PROFILE", true},             // a leading dot is no extension
        {"x.", "X", true},
        {"con.txt", "CON_.TXT", true},              // a device name would never reach the disk
        {"Lpt1", "LPT1_", true},
        {"clock$.c", "CLOCK$_.C", true},
        {"com10.txt", "COM10.TXT", false},          // no device
        {"12345678.abc", "12345678.ABC", false},
        {"123456789", "123456~1", true},
    };
    pack::DosNameMapper mapper;
    for (const Row& row : rows) {
        const std::string member = mapper.map(row.host);
        EXPECT_EQ(member, row.member) << row.host;
        EXPECT_TRUE(readerAccepts(member)) << member;
        EXPECT_EQ(pack::isRealRenaming(row.host, member), row.reported) << row.host;
    }
}

TEST(DosNameMapper, ClashNumbersGrowIntoTheName) {
    pack::DosNameMapper mapper;
    std::vector<std::string> members;
    for (int i = 0; i < 11; ++i) members.push_back(mapper.map("longfilename.txt"));
    EXPECT_EQ(members[0], "LONGFI~1.TXT");
    EXPECT_EQ(members[8], "LONGFI~9.TXT");
    EXPECT_EQ(members[9], "LONGF~10.TXT");
    EXPECT_EQ(members[10], "LONGF~11.TXT");
}

TEST(DosNameProblem, SelfExtractingFileNames) {
    for (const char* good : {"SETUP.EXE", "setup.exe", "A", "ABCDEFGH.ABC", "A.B", "~$-_!.#@"}) {
        EXPECT_EQ(pack::dosNameProblem(good), "") << good;
    }
    for (const char* bad : {"", "ABCDEFGHI.EXE", "SETUP.EXEC", "SETUP.", ".EXE", "A.B.C",
                            "SET UP.EXE", "SET*.EXE", "A+B.EXE", "A\\B.EXE", "caf\xC3\xA9.exe",
                            "CON.EXE", "nul"}) {
        EXPECT_NE(pack::dosNameProblem(bad), "") << bad;
    }
}

// Two host names that differ only in case are one DOS name: the second is
// renamed, both renamings are reported, and the extractor writes both files.
TEST(VxpackCreate, ReportsRenamingsAndTheExtractorUsesTheNewNames) {
    TempDir dir;
    writeFileBytes(dir / "long name.txt", bytesOf("lower"));
    writeFileBytes(dir / "Long Name.txt", bytesOf("upper"));
    writeFileBytes(dir / "readme.txt", bytesOf("plain"));
    std::filesystem::create_directories(dir / "run");
    const ProcessResult packed =
        runProcess(VELDORAX_VXPACK_PATH,
                   {"create", "run/SETUP.EXE", "long name.txt", "Long Name.txt", "readme.txt"},
                   dir.path());
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    EXPECT_EQ(packed.errors,
              "renamed 'long name.txt' to LONG_N~1.TXT\n"
              "renamed 'Long Name.txt' to LONG_N~2.TXT\n");

    ASSERT_EQ(runProcess(dir / "run/SETUP.EXE", {}, dir / "run").exitCode, 0);
    const auto files = listFiles(dir / "run", "SETUP.EXE");
    const decltype(files) expected = {{"LONG_N~1.TXT", bytesOf("lower")},
                                      {"LONG_N~2.TXT", bytesOf("upper")},
                                      {"README.TXT", bytesOf("plain")}};
    EXPECT_EQ(files, expected);
}

}  // namespace
}  // namespace vx::test
