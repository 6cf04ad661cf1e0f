// Start-up and the archive walk, run in-process on the host layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/archive_format.h"
#include "driver/program_entry.h"
#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"

namespace vx {
namespace {

using namespace vx::test;

// Each case gives the folder word, whether its prefix fits, the expected prefix, and the separator
// and colon rule, which default to a backslash with a colon ending a drive. A word already ending
// in the separator, or in a colon where that ends a drive, gets nothing added: 78 d's plus a
// backslash is 79 bytes and its terminator makes 80, while 79 d's need 81 and are refused with or
// without a trailing separator.
TEST(TargetPrefix, FolderWordCases) {
    const std::string word78(78, 'd');
    const std::string word79(79, 'd');
    const struct {
        std::string word;
        bool fits;
        std::string prefix;
        char separator = '\\';
        bool colonEndsDrive = true;
    } cases[] = {
        {"", true, ""},
        // Where folders are separated by '/', a colon is a plain character.
        {"out", true, "out/", '/', false},
        {"C:", true, "C:/", '/', false},
        {"dir/", true, "dir/", '/', false},
        {"a\\b", true, "a\\b/", '/', false},
        {"out", true, "out\\"},
        {"My Files", true, "My Files\\"},  // a word as the host gave it, blank and all
        {"C:", true, "C:"},
        {"dir\\", true, "dir\\"},
        {"\x80\xFF" "x", true, "\x80\xFF" "x\\"},  // bytes above 0x7F are copied
        {word78, true, word78 + "\\"},           // fills the 80 bytes exactly
        {word79, false, ""},
        {word78 + "\\", true, word78 + "\\"},
        {word78 + ":", true, word78 + ":"},
        {word79 + "\\", false, ""},
    };
    for (const auto& c : cases) {
        char prefix[TARGET_PREFIX_SIZE];
        // On refusal the prefix must still read as an empty string, so makeTargetPrefix terminates
        // it even when it returns 0.
        EXPECT_EQ(makeTargetPrefix(c.word.c_str(), c.separator, c.colonEndsDrive, prefix), c.fits ? 1 : 0) << c.word;
        EXPECT_EQ(std::string(prefix), c.prefix) << c.word;
    }
}

// A walk that meets the end record first succeeds with exit code 0 and writes nothing to the
// console.
TEST(ArchiveWalk, OnlyTheEndRecordPrintsNothing) {
    HostSession session;
    pack::ArchiveWriter archive;
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    EXPECT_EQ(session.run(), 0);
    EXPECT_EQ(session.console(), "");
}

// With no own file written, the message names the file and the exit code is 1, not the 7 of a disk
// error.
TEST(ArchiveWalk, OwnFileMissingIsNoSuccess) {
    HostSession session;
    EXPECT_EQ(session.run(), 1);
    EXPECT_EQ(session.console(), "Could not open VELDORAX.EXE\r\n");
}

TEST(ArchiveWalk, OwnFileRefusedFromCodeSixOn) {
    HostSession session;
    // The planned open fault carries code 31; from code six on the name is left out, the table's
    // "Disk Error" is shown and the exit code is 7.
    planFault(&session.faults(), serviceBit(SERVICE_OPEN), 1, 31);
    EXPECT_EQ(session.run(), 7);
    EXPECT_EQ(session.console(), "Disk Error\r\n");
}

TEST(ArchiveWalk, DirectoryNameTooLongIsTheOnlyOutput) {
    SessionOptions options;
    options.arguments = {std::string(79, 'd')};
    HostSession session(options);
    EXPECT_EQ(session.run(), 1);
    EXPECT_EQ(session.console(), "Directory name too long.\r\n");
    // Nothing was opened: not even the missing own file was looked for.
    EXPECT_EQ(session.faults().calls[SERVICE_OPEN], 0u);
    // Memory is not asked for either, so the name-length check comes before any allocation.
    EXPECT_EQ(session.faults().calls[SERVICE_ALLOCATE], 0u);
}

TEST(ArchiveWalk, ArchiveStartAtTheEndOfTheFileIsDamage) {
    HostSession session;
    // An empty own file leaves no room for an archive, so the walk stops at its first header with
    // exit code 1.
    session.writeOwnFile({});
    EXPECT_EQ(session.run(), 1);
    EXPECT_EQ(session.console(), BAD_HEADER);
}

TEST(ArchiveWalk, TooLittleMemoryStopsBeforeTheArchiveIsOpened) {
    // Too small for the state block, then for the input buffer. (Once the input
    // buffer fits, what is left always holds the smallest output buffer.)
    for (const uint32_t arena : {1024u + 2000u, 1024u + 2515u + 800u}) {
        SessionOptions options;
        options.arenaParagraphs = arena;
        HostSession session(options);
        // Each arena fails with exit code 2 and the memory message, and no open is tried, since
        // the buffers are sized before the archive is opened.
        EXPECT_EQ(session.run(), 2) << arena;
        EXPECT_EQ(session.console(), "Insufficient Memory\r\n") << arena;
        EXPECT_EQ(session.faults().calls[SERVICE_OPEN], 0u);
    }
}

TEST(ArchiveWalk, MembersInTheTargetFolderAndNoEndRecordIsDamage) {
    SessionOptions options;
    options.arguments = {"out"};
    HostSession session(options);
    std::filesystem::create_directory(session.dir() / "out");
    pack::ArchiveWriter archive;
    archive.addStored("ONE.TXT", bytesOf("first"));
    archive.addStored("TWO.TXT", bytesOf("second"));
    session.writeOwnFile(archive.bytes());
    // Cut at a record boundary: every member is there, the end record is not.
    EXPECT_EQ(session.run(), 1);
    // Both members finish before the missing end record is met, so their files stay in the folder
    // even though the run ends as damage with exit code 1.
    EXPECT_EQ(session.console(), finished("ONE.TXT") + finished("TWO.TXT") + BAD_HEADER);
    EXPECT_EQ(readFileBytes(session.dir() / "out" / "ONE.TXT"), bytesOf("first"));
    EXPECT_EQ(readFileBytes(session.dir() / "out" / "TWO.TXT"), bytesOf("second"));
}

TEST(ArchiveWalk, CrcFailureGoesOnButDosErrorStopsAfterTheMember) {
    {
        HostSession session;
        pack::ArchiveWriter archive;
        MemberHeader bad = pack::makeMemberHeader("BAD.TXT", METHOD_STORED, bytesOf("data"),
                                                  bytesOf("data"), 0, 0);
        bad.crc ^= 1;
        archive.addMember(bad, bytesOf("data"));
        archive.addStored("GOOD.TXT", bytesOf("good"));
        archive.addEnd();
        session.writeOwnFile(archive.bytes());
        EXPECT_EQ(session.run(), 1);
        // A CRC mismatch only marks the member damaged and the walk goes on to the next member,
        // yet the exit code becomes 1.
        EXPECT_EQ(session.console(), damaged("BAD.TXT") + finished("GOOD.TXT"));
        EXPECT_EQ(listFiles(session.dir()).size(), 1u);
    }
    {
        HostSession session;
        pack::ArchiveWriter archive;
        archive.addStored("ONE.TXT", bytesOf("first"));
        archive.addStored("TWO.TXT", bytesOf("second"));
        archive.addEnd();
        session.writeOwnFile(archive.bytes());
        // A failed write stops the run after the first member's heading with exit code 7, the
        // second member is never started and no extracted file is left in the folder.
        planFault(&session.faults(), serviceBit(SERVICE_WRITE), 1, 31);
        EXPECT_EQ(session.run(), 7);
        EXPECT_EQ(session.console(), heading("ONE.TXT") + "Disk Error\r\n");
        EXPECT_TRUE(listFiles(session.dir()).empty());
    }
}

TEST(ArchiveWalk, ReadErrorEndsTheWalk) {
    HostSession session;
    pack::ArchiveWriter archive;
    archive.addText("shown");
    archive.addText("never read");
    archive.addEnd();
    session.writeOwnFile(archive.bytes());
    // The planned read fault stops the walk once the first text record is shown, so the second
    // record never reaches the console and the exit code is 7.
    planFault(&session.faults(), serviceBit(SERVICE_READ), 3, 31);
    EXPECT_EQ(session.run(), 7);
    EXPECT_EQ(session.console(), "shown\r\nDisk Error\r\n");
}

}  // namespace
}  // namespace vx
