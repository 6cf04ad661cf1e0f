// Member extraction and the expansion loop for stored members, in-process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_reader.h"
#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"

namespace vx {
namespace {

using namespace vx::test;

// Uses a fixed seed, so the same size and seed always give the same bytes, and a test can compare
// the extracted file with the data it packed. Each draw from the generator is cut down to its low
// byte.
std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// No temporary file may outlive a run.
void expectNoTemporaryFiles(const std::filesystem::path& dir) {
    // Walks the whole tree, including subfolders. `rfind(".vx", 0)` returns 0 only when a name
    // starts with ".vx", so any leftover file with that prefix fails the check.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string().rfind(".vx", 0), 0u) << entry.path();
    }
}

// The expected console is rebuilt from the archive's own listing. Each text record is echoed
// followed by CRLF, and each member adds its finished line. Every member's file must match the
// independently produced expected copy.
TEST(MemberExtraction, CorpusStoredArchive) {
    HostSession session;
    const auto archive = readFileBytes(corpusPath("method2/archive.bin"));
    session.writeOwnFile(archive);
    EXPECT_EQ(session.run(), 0);
    std::string expectedConsole;
    const auto listing = pack::readArchive(archive);
    for (const auto& record : listing.records) {
        // Text records produce no file, so they add only console text and are not compared on
        // disk.
        if (record.kind == pack::ArchiveRecord::Kind::Text) {
            expectedConsole += record.text + "\r\n";
            continue;
        }
        const std::string name = record.header.name;
        expectedConsole += finished(name);
        EXPECT_EQ(readFileBytes(session.dir() / name), readFileBytes(corpusPath("expected/" + name)))
            << name;
    }
    EXPECT_EQ(session.console(), expectedConsole);
    expectNoTemporaryFiles(session.dir());
}

// Each refused member is followed by a stored NEXT.TXT. The test shows that a refusal reports the
// reason, ends with exit code 1 and still lets later members be extracted.
TEST(MemberExtraction, MembersThatAreNotExtracted) {
    struct Case {
        std::string name;
        uint8_t method;
        std::string console;
    };
    std::vector<Case> cases;
    for (const uint8_t method : {1, 4, 5, 6, 7}) {
        cases.push_back({"A.TXT", method,
                         "compression type " + std::to_string(method) + " not supported.\r\n"});
    }
    // Paths, devices and characters DOS refuses: the same on every host.
    for (const char* name : {"X\\EVIL.TXT", "/ETC", "C:X", "A/B", "\\ROOT.TXT", "CON", "nul.txt", "Lpt1.DAT",
                             "CLOCK$", "A+B.TXT", "A?B"}) {
        // Covers separators of both kinds, a drive prefix, and device names in any letter case and
        // with or without an extension. It also covers characters DOS rejects in names, such as
        // '+' and '?'.
        cases.push_back({name, METHOD_STORED, std::string("Unsafe file name ") + name + " skipped.\r\n"});
    }
    for (const auto& c : cases) {
        HostSession session;
        pack::ArchiveWriter archive;
        archive.addMember(pack::makeMemberHeader(c.name, c.method, bytesOf("x"), bytesOf("x"), 0, 0),
                          bytesOf("x"));
        archive.addStored("NEXT.TXT", bytesOf("next"));
        archive.addEnd();
        session.writeOwnFile(archive.bytes());
        EXPECT_EQ(session.run(), 1) << c.name;
        EXPECT_EQ(session.console(), c.console + finished("NEXT.TXT")) << c.name;
        // The one expected file is NEXT.TXT, so a refused member must leave nothing behind on
        // disk.
        EXPECT_EQ(listFiles(session.dir()).size(), 1u) << c.name;
    }
}

TEST(MemberExtraction, PathTooLong) {
    // The folder is given as the argument, so it prefixes every member's path. The longer name
    // pushes that path past the limit, while A.TXT stays under it and is still extracted, giving
    // exit code 1 overall.
    const std::string folder(70, 'f');  // 71 with the backslash, 83 with the name
    SessionOptions options;
    options.arguments = {folder};
    HostSession session(options);
    std::filesystem::create_directory(session.dir() / folder);
    pack::ArchiveWriter archive;
    archive.addStored("ABCDEFGH.TXT", bytesOf("x"));
    archive.addStored("A.TXT", bytesOf("x"));  // 77: fits
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    EXPECT_EQ(session.run(), 1);
    EXPECT_EQ(session.console(),
              "Path too long: " + folder + "\\ABCDEFGH.TXT\r\n" + finished("A.TXT"));
    EXPECT_TRUE(std::filesystem::exists(session.dir() / folder / "A.TXT"));
}

// keys is typed at the overwrite question. damagedMember flips a CRC bit, and readOnly makes the
// existing file read-only. afterQuestion is the console text expected after the question, and
// replaced says whether A.TXT ends up holding the archive's bytes.
struct OverwriteCase {
    const char* what;
    const char* keys;
    bool damagedMember;
    bool readOnly;
    uint8_t exitCode;
    std::string afterQuestion;
    bool replaced;
};

TEST(MemberExtraction, ExistingFiles) {
    const std::string question = "A.TXT exists.  Overwrite it?" + ANSWERS;
    // "q?y" shows that unrecognised keys are neither echoed nor answered until a valid one
    // arrives. Empty input prints NO_MORE_INPUT and keeps the old file with exit code 0. The
    // read-only and damaged cases answer Y but still end with the old contents and exit code 1.
    const OverwriteCase cases[] = {
        {"answer N", "N", false, false, 0, "N\r\n", false},
        {"answer Y", "Y", false, false, 0, "Y\r\n" + finished("A.TXT"), true},
        {"input ends at the question", "", false, false, 0, "\r\n" + NO_MORE_INPUT, false},
        {"other keys, then y", "q?y", false, false, 0, "y\r\n" + finished("A.TXT"), true},
        {"read-only, answer Y", "Y", false, true, 1, "Y\r\nCould not open A.TXT\r\n", false},
        {"damaged member, answer Y", "Y", true, false, 1, "Y\r\n" + damaged("A.TXT"), false},
    };
    for (const auto& c : cases) {
        SessionOptions options;
        options.keys = c.keys;
        HostSession session(options);
        const auto old = bytesOf("the user's own file");
        writeFileBytes(session.dir() / "A.TXT", old);
        // 0444 clears every write bit, so opening A.TXT for writing is expected to fail even after
        // the user agreed.
        if (c.readOnly) chmod((session.dir() / "A.TXT").c_str(), 0444);
        const auto fresh = bytesOf("from the archive");
        MemberHeader header = pack::makeMemberHeader("A.TXT", METHOD_STORED, fresh, fresh, 0, 0);
        // Flipping one bit of the stored CRC makes the check fail while the data stays intact, so
        // only the CRC decides the damage.
        if (c.damagedMember) header.crc ^= 0x8000;
        pack::ArchiveWriter archive;
        archive.addMember(header, fresh);
        archive.addEnd();
        session.writeOwnFile(archive.bytes());
        EXPECT_EQ(session.run(), c.exitCode) << c.what;
        EXPECT_EQ(session.console(), question + c.afterQuestion) << c.what;
        // When replaced is false the user's file must be byte for byte unchanged. That includes
        // the damaged case, where Y was answered but the new data failed its check.
        EXPECT_EQ(readFileBytes(session.dir() / "A.TXT"), c.replaced ? fresh : old) << c.what;
        expectNoTemporaryFiles(session.dir());
    }
}

// Three files that exist: an answer for all of them, or the input's end,
// asks once.
TEST(MemberExtraction, AnswersForEveryLaterFile) {
    // 'a' overwrites all three files after one question. 'S' keeps all three, and later files only
    // report "Not overwritten" without asking. Empty input behaves like 'S' once NO_MORE_INPUT is
    // shown.
    const struct {
        const char* keys;
        bool replaced;
        std::string afterQuestion;
    } cases[] = {
        {"a", true, "a\r\n" + finished("A.TXT") + finished("B.TXT") + finished("C.TXT")},
        {"S", false, "S\r\nB.TXT exists.  Not overwritten.\r\nC.TXT exists.  Not overwritten.\r\n"},
        {"", false,
         "\r\n" + NO_MORE_INPUT + "B.TXT exists.  Not overwritten.\r\nC.TXT exists.  Not overwritten.\r\n"},
    };
    for (const auto& c : cases) {
        SessionOptions options;
        options.keys = c.keys;
        HostSession session(options);
        pack::ArchiveWriter archive;
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
            writeFileBytes(session.dir() / name, bytesOf("old"));
            archive.addStored(name, bytesOf("new"));
        }
        archive.addEnd();
        session.writeOwnFile(archive.bytes());
        // Declined overwrites are not errors: every case exits with 0.
        EXPECT_EQ(session.run(), 0) << c.keys;
        EXPECT_EQ(session.console(), "A.TXT exists.  Overwrite it?" + ANSWERS + c.afterQuestion) << c.keys;
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
            EXPECT_EQ(readFileBytes(session.dir() / name), bytesOf(c.replaced ? "new" : "old")) << c.keys;
        }
    }
}

// The directory is not treated as an existing file, so no overwrite question appears. Opening
// fails with exit code 1, and the directory survives untouched.
TEST(MemberExtraction, TargetsThatCannotBeCreated) {
    {
        // A directory of the member's name is not found, so nothing is asked.
        HostSession session;
        std::filesystem::create_directory(session.dir() / "A.TXT");
        pack::ArchiveWriter archive;
        archive.addStored("A.TXT", bytesOf("x"));
        archive.addEnd();
        session.writeOwnFile(archive.bytes());
        EXPECT_EQ(session.run(), 1);
        EXPECT_EQ(session.console(), "Could not open A.TXT\r\n");
        EXPECT_TRUE(std::filesystem::is_directory(session.dir() / "A.TXT"));
    }
}

TEST(MemberExtraction, DateAndTimeStamped) {
    // Pins the time zone to UTC so the stamp the program sets matches `timegm` below. The variable
    // is unset again at the end of the test.
    setenv("TZ", "UTC0", 1);
    tzset();
    HostSession session;
    // 2021-03-14 15:09:26: date (41 << 9) | (3 << 5) | 14, time (15 << 11) | (9 << 5) | 13.
    const uint16_t date = (41 << 9) | (3 << 5) | 14;
    // DOS time keeps seconds halved, so the field 13 stands for 13 × 2 = 26 seconds.
    const uint16_t time = (15 << 11) | (9 << 5) | 13;
    pack::ArchiveWriter archive;
    archive.addStored("STAMPED.TXT", bytesOf("x"), date, time);
    archive.addStored("EMPTY.TXT", {}, date, time);
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    EXPECT_EQ(session.run(), 0);
    std::tm expected{};
    // `tm_year` counts from 1900, so 121 is 2021, and `tm_mon` counts from 0, so 2 is March.
    expected.tm_year = 121;
    expected.tm_mon = 2;
    expected.tm_mday = 14;
    expected.tm_hour = 15;
    expected.tm_min = 9;
    expected.tm_sec = 26;
    const time_t when = timegm(&expected);
    // The empty member must be stamped too, so the date is set even when no data is written.
    for (const char* name : {"STAMPED.TXT", "EMPTY.TXT"}) {
        struct stat info {};
        ASSERT_EQ(stat((session.dir() / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, when) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(session.dir() / "EMPTY.TXT"), 0u);
    unsetenv("TZ");
    tzset();
}

TEST(ExpansionLoop, StoredMemberLargerThanTheInputBuffer) {
    // A small arena gives small buffers, so the member takes many chunks.
    SessionOptions options;
    options.arenaParagraphs = 1024 + 2515 + 2000;
    HostSession session(options);
    const auto data = randomBytes(100000, 7);
    pack::ArchiveWriter archive;
    archive.addStored("BIG.BIN", data);
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    EXPECT_EQ(session.run(), 0);
    EXPECT_EQ(readFileBytes(session.dir() / "BIG.BIN"), data);
    EXPECT_EQ(session.console(), finished("BIG.BIN"));
    // Data of 100000 bytes needing more than 100000 / 10000 = 10 write calls shows that the member
    // went out in many chunks, not one.
    EXPECT_GT(session.faults().calls[SERVICE_WRITE], 100000u / 10000u);
}

TEST(ExpansionLoop, DamagedAndUnusualMembers) {
    const auto data = bytesOf("0123456789abcdefghij0123456789abcdefghij");  // 40 bytes
    struct Case {
        const char* what;
        std::vector<uint8_t> archive;
        uint8_t exitCode;
        std::string console;
        std::vector<std::string> files;
    };
    std::vector<Case> cases;
    {
        // Header says 80 bytes, the file holds 40: half the cells, then the CRC decides.
        std::vector<uint8_t> full = data;
        full.insert(full.end(), data.begin(), data.end());
        // Sizes and CRC describe 80 bytes, but only 40 follow, so the archive ends inside the
        // member and no further header can be read.
        const MemberHeader header = pack::makeMemberHeader("CUT.TXT", METHOD_STORED, full, full, 0, 0);
        pack::ArchiveWriter archive;
        archive.addMember(header, data);
        cases.push_back({"archive cut inside a member", archive.bytes(), 1,
                         damaged("CUT.TXT", 5) + BAD_HEADER, {}});
    }
    {
        MemberHeader header = pack::makeMemberHeader("MORE.TXT", METHOD_STORED, data, data, 0, 0);
        // A 4-byte originalSize against 40 bytes of output makes the extra output itself count as
        // damage, and no file is kept.
        header.originalSize = 4;
        pack::ArchiveWriter archive;
        archive.addMember(header, data);
        archive.addEnd();
        cases.push_back({"more output than originalSize", archive.bytes(), 1, damaged("MORE.TXT"), {}});
    }
    {
        // A CRC that starts at 0 does not change over zeros: only the size
        // tells that half of them are missing.
        const std::vector<uint8_t> zeros(100, 0);
        const MemberHeader header = pack::makeMemberHeader("ZEROS.BIN", METHOD_STORED, zeros, zeros, 0, 0);
        pack::ArchiveWriter archive;
        archive.addMember(header, std::vector<uint8_t>(50, 0));
        cases.push_back({"zeros cut short, CRC intact", archive.bytes(), 1,
                         damaged("ZEROS.BIN", 5) + BAD_HEADER, {}});
    }
    {
        pack::ArchiveWriter archive;
        // The single packed byte is the method-8 width byte, 14, which is above the 13 bits the
        // expander accepts, so the member is refused.
        archive.addMember(pack::makeMemberHeader("WIDE.TXT", METHOD_LZW_RLE, data, bytesOf("\x0E"), 0, 0),
                          bytesOf("\x0E"));
        archive.addEnd();
        cases.push_back({"method-8 width 14", archive.bytes(), 1,
                         heading("WIDE.TXT") + "Packed with too many bits (14)\r\n", {}});
    }
    {
        // packedSize 0: the width byte is the next record's marker.
        pack::ArchiveWriter archive;
        // AFTER.TXT is still extracted, so reading resumes at the next record even though its
        // first byte was taken as a width.
        archive.addMember(pack::makeMemberHeader("NEXT.TXT", METHOD_LZW_RLE, data, {}, 0, 0), {});
        archive.addStored("AFTER.TXT", data);
        archive.addEnd();
        cases.push_back({"method-8 width from the next record", archive.bytes(), 1,
                         heading("NEXT.TXT") + "Packed with too many bits (26)\r\n" + finished("AFTER.TXT"),
                         {"AFTER.TXT"}});
    }
    {
        pack::ArchiveWriter archive;
        // Nothing follows this member, so the width byte cannot be read. The run reports a CRC
        // mismatch and then a bad header, and creates no file.
        archive.addMember(pack::makeMemberHeader("NONE.TXT", METHOD_LZW_RLE, data, {}, 0, 0), {});
        cases.push_back({"method-8 width byte missing", archive.bytes(), 1,
                         heading("NONE.TXT") + "CRC mismatch, file damaged.\r\n" + BAD_HEADER, {}});
    }
    {
        pack::ArchiveWriter archive;
        // A zero-length stored member still creates its file, with exit code 0.
        archive.addStored("EMPTY.TXT", {});
        archive.addEnd();
        cases.push_back({"empty stored member", archive.bytes(), 0, finished("EMPTY.TXT"), {"EMPTY.TXT"}});
    }
    for (const auto& c : cases) {
        HostSession session;
        session.writeOwnFile(c.archive);
        EXPECT_EQ(session.run(), c.exitCode) << c.what;
        EXPECT_EQ(session.console(), c.console) << c.what;
        std::vector<std::string> names;
        // `listFiles` yields name and content pairs; only the names are compared, in the order it
        // returns them.
        for (const auto& file : listFiles(session.dir())) names.push_back(file.first);
        EXPECT_EQ(names, c.files) << c.what;
    }
}

TEST(ExpansionLoop, FullDiskLeavesNoPartialFile) {
    HostSession session;
    const auto data = randomBytes(200000, 3);
    pack::ArchiveWriter archive;
    archive.addStored("FULL.BIN", data);
    archive.addStored("NEXT.BIN", data);
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    // A short write is planned during extraction. The run must exit with 7 and leave neither
    // FULL.BIN nor NEXT.BIN, so the partial file is removed and the run stops.
    planShortWrite(&session.faults(), 2, 100);
    EXPECT_EQ(session.run(), 7);
    const std::string shown = session.console();
    // 26 is the length of "Disk full or write error" (24 characters) plus CRLF, so only the final
    // message is checked.
    EXPECT_EQ(shown.substr(shown.size() - 26), "Disk full or write error\r\n");
    EXPECT_TRUE(listFiles(session.dir()).empty());
    expectNoTemporaryFiles(session.dir());
}

TEST(MemberExtraction, NoRoomForANewFileNamesTheMember) {
    // The file system out of space or of inodes when the member's file is made.
    SessionOptions options;
    options.arguments = {"OUT"};
    HostSession session(options);
    std::filesystem::create_directory(session.dir() / "OUT");
    pack::ArchiveWriter archive;
    archive.addStored("A.TXT", bytesOf("a"));
    archive.addStored("B.TXT", bytesOf("b"));
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    // The first create-unique call fails with DOS_DISK_FULL. The message names the member with its
    // folder, the exit code is 7, and OUT stays empty, so B.TXT is not written either.
    planFault(&session.faults(), serviceBit(SERVICE_CREATE_UNIQUE), 1, DOS_DISK_FULL);
    EXPECT_EQ(session.run(), 7);
    EXPECT_EQ(session.console(), "OUT\\A.TXT: Disk full or write error\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(session.dir() / "OUT"));
}

}  // namespace
}  // namespace vx
