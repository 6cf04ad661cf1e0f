// Nothing passes as success that is not, through the real stub process: an
// archive without its end record, a member of the wrong size, a file that
// appears while its member is expanded, a file this user may not write, a
// link, a file-size limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

// Reports whether any entry directly in dir has a name beginning with ".vx", since rfind at
// position 0 can only match at the start; subfolders are not searched, and the tests use it after
// a run to show that no temporary file was left behind.
bool anyTemporaryFile(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(".vx", 0) == 0) return true;
    }
    return false;
}

// The first archive holds a member but no end record, so the stub expands ONE.TXT completely, then
// meets the archive's end where a record should be, warns of a bad header and exits with 1.
TEST(StubSoundness, CutAtARecordBoundaryOrShortOfItsSizeIsDamage) {
    TempDir dir;
    pack::ArchiveWriter archive;
    archive.addStored("ONE.TXT", bytesOf("one"));
    makeSelfExtractor(dir.path(), archive.bytes());  // no end record
    const ProcessResult cut = runSelfExtractor(dir.path());
    EXPECT_EQ(cut.output, finished("ONE.TXT") + BAD_HEADER);
    EXPECT_EQ(cut.exitCode, 1);

    // Zeros cut short keep a CRC of 0: only the size tells, and the old file stays.
    writeFileBytes(dir / "ZEROS.BIN", bytesOf("old"));
    // The header is built from 1,000 zero bytes, but only 600 zero bytes follow it before the end
    // record.
    const std::vector<uint8_t> zeros(1000, 0);
    pack::ArchiveWriter short_;
    short_.addMember(pack::makeMemberHeader("ZEROS.BIN", METHOD_STORED, zeros, zeros, 0, 0),
                     std::vector<uint8_t>(600, 0));
    short_.addEnd();
    // The header says 1,000 packed bytes: the record behind is read as packed bytes.
    makeSelfExtractor(dir.path(), short_.bytes());
    // The "y" answers the question about the ZEROS.BIN that already exists; even so, the short
    // member must end as damage, leave the old contents and remove its temporary file.
    const ProcessResult zeroed = runSelfExtractor(dir.path(), {}, "y");
    EXPECT_EQ(zeroed.exitCode, 1);
    EXPECT_NE(zeroed.output.find("CRC mismatch, file damaged.\r\n"), std::string::npos) << zeroed.output;
    EXPECT_EQ(readFileBytes(dir / "ZEROS.BIN"), bytesOf("old"));
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

// Texts that fill the held console exactly, then the member T.TXT: the stub
// blocks writing its heading, with T.TXT looked for and its temporary file made.
std::vector<uint8_t> archiveHeldBeforeTheMember() {
    pack::ArchiveWriter archive;
    // For these texts to fill the held console exactly, each 254-byte text must take 256 bytes of
    // console, so a held size of 4,096 would give 16 texts.
    for (size_t i = 0; i < HELD_CONSOLE_SIZE / 256; ++i) archive.addText(std::string(254, 't'));
    archive.addStored("T.TXT", bytesOf("ours"));
    archive.addEnd();
    return archive.bytes();
}

TEST(StubSoundness, AFileThatAppearsMeanwhileIsNotReplacedUnasked) {
    // Each answer gets a TempDir of its own, so the two runs share no files.
    for (const char* answer : {"n", "y"}) {
        TempDir dir;
        makeSelfExtractor(dir.path(), archiveHeldBeforeTheMember());
        bool heldWithTemporary = false;
        // The callback runs while the stub is blocked: it first notes that a temporary file
        // already exists, so the member was already being written, and then makes T.TXT, so the
        // file appears after the stub looked for it.
        const ProcessResult result = runHeldSelfExtractor(dir.path(), answer, [&] {
            heldWithTemporary = anyTemporaryFile(dir.path());
            writeFileBytes(dir / "T.TXT", bytesOf("theirs"));
        });
        EXPECT_TRUE(heldWithTemporary);
        EXPECT_EQ(result.exitCode, 0);
        // The bar stays drawn, the question comes below it, and its answer
        // ends the member: no "Finished." for a file that may stay theirs.
        const std::string bar = heading("T.TXT") + std::string(10, '\xDB') + std::string(10, '\b');
        // On failure only the output after the filler texts is printed, through
        // substr(HELD_CONSOLE_SIZE).
        EXPECT_TRUE(result.output.ends_with(bar + "\r\nT.TXT exists.  Overwrite it?" + ANSWERS + answer + "\r\n"))
            << result.output.substr(HELD_CONSOLE_SIZE);
        // "y" must put the archive's "ours" in place; "n" must keep the "theirs" that appeared
        // meanwhile.
        EXPECT_EQ(readFileBytes(dir / "T.TXT"), bytesOf(answer[0] == 'y' ? "ours" : "theirs")) << answer;
        EXPECT_FALSE(anyTemporaryFile(dir.path()));
    }
}

TEST(StubSoundness, AFileThisUserMayNotWriteIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the stub as another user";
    TempDir dir;
    // Because anyone may write the folder, user 65534 could make files in it, so the refusal can
    // only come from the file's own mode.
    fs::permissions(dir.path(), fs::perms::all);  // a folder anyone may write
    writeFileBytes(dir / "ROOTS.TXT", bytesOf("root's"));
    // Mode 0644: only root may write ROOTS.TXT.
    fs::permissions(dir / "ROOTS.TXT", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    pack::ArchiveWriter archive;
    archive.addStored("ROOTS.TXT", bytesOf("replaced"));
    archive.addEnd();
    const fs::path stub = makeSelfExtractor(dir.path(), archive.bytes());
    // Others may read and run the stub, so user 65534 can start it.
    fs::permissions(stub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // setpriv runs the stub with real and effective user and group 65534 and no supplementary
    // groups, and "y" is typed as its input.
    const ProcessResult result = runProcess("/usr/bin/setpriv",
                                            {"--reuid=65534", "--regid=65534", "--clear-groups", stub.string(), "--raw"},
                                            dir.path(), "y");
    // The question is still asked because the file exists; only after the yes does opening fail,
    // and exactly one message follows.
    EXPECT_EQ(result.output, "ROOTS.TXT exists.  Overwrite it?" + ANSWERS + "y\r\nCould not open ROOTS.TXT\r\n")
        << result.errors;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFileBytes(dir / "ROOTS.TXT"), bytesOf("root's"));
}

TEST(StubSoundness, AFileThatCannotBePutInPlaceIsOneMessageAndNoFinished) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the stub as another user";
    // A sticky folder that anyone may write, holding root's file that anyone
    // may write: nobody may write it, but not rename over it.
    TempDir dir;
    // With the sticky bit, only a file's owner, the folder's owner or root may rename or remove an
    // entry, so user 65534 may write ROOTS.TXT (mode 0666) but may not rename a temporary file
    // over it.
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    writeFileBytes(dir / "ROOTS.TXT", bytesOf("root's"));
    fs::permissions(dir / "ROOTS.TXT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::group_write | fs::perms::others_read |
                                           fs::perms::others_write);
    pack::ArchiveWriter archive;
    archive.addStored("ROOTS.TXT", bytesOf("replaced"));
    archive.addEnd();
    const fs::path stub = makeSelfExtractor(dir.path(), archive.bytes());
    // Mode 0705: user 65534 falls under "others" and may read and run the stub.
    fs::permissions(stub, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const ProcessResult result = runProcess(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", stub.string(), "--raw", "-y"}, dir.path());
    // With "-y" there is no question: the member is expanded fully, then putting it in place
    // fails, giving one message and no "Finished.".
    EXPECT_EQ(result.output, heading("ROOTS.TXT") + std::string(10, '\xDB') + std::string(10, '\b') +
                                 "Could not open ROOTS.TXT\r\n")
        << result.errors;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFileBytes(dir / "ROOTS.TXT"), bytesOf("root's"));
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

TEST(StubSoundness, RootReplacingAnotherUsersFileKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
    TempDir dir;
    writeFileBytes(dir / "THEIRS.TXT", bytesOf("theirs"));
    ASSERT_EQ(chown((dir / "THEIRS.TXT").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((dir / "THEIRS.TXT").c_str(), 0640), 0);
    pack::ArchiveWriter archive;
    archive.addStored("THEIRS.TXT", bytesOf("replaced"));
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes());
    const ProcessResult result = runSelfExtractor(dir.path(), {"-y"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Root runs the stub with "-y", so the new THEIRS.TXT must still carry user and group 65534
    // and mode 0640, not root's.
    struct stat replaced {};
    ASSERT_EQ(stat((dir / "THEIRS.TXT").c_str(), &replaced), 0);
    EXPECT_EQ(readFileBytes(dir / "THEIRS.TXT"), bytesOf("replaced"));
    EXPECT_EQ(replaced.st_uid, 65534u);
    EXPECT_EQ(replaced.st_gid, 65534u);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
}

TEST(StubSoundness, ALinkLeadingNowhereIsAskedAboutAndReplacedNotWrittenThrough) {
    for (const char* answer : {"n", "y"}) {
        TempDir dir;
        // The link points into a folder that does not exist, so fs::exists on LINK.TXT, which
        // follows links, is false; the stub must still treat the name as taken.
        fs::create_symlink(dir / "NOWHERE" / "FILE", dir / "LINK.TXT");
        pack::ArchiveWriter archive;
        archive.addStored("LINK.TXT", bytesOf("contents"));
        archive.addEnd();
        makeSelfExtractor(dir.path(), archive.bytes());
        const ProcessResult result = runSelfExtractor(dir.path(), {}, answer);
        EXPECT_EQ(result.exitCode, 0);
        // rfind at position 0 returning 0 means the output begins with the question.
        EXPECT_EQ(result.output.rfind("LINK.TXT exists.  Overwrite it?" + ANSWERS + answer, 0), 0u);
        if (answer[0] == 'y') {
            EXPECT_FALSE(fs::is_symlink(dir / "LINK.TXT"));
            EXPECT_EQ(readFileBytes(dir / "LINK.TXT"), bytesOf("contents"));
        } else {
            EXPECT_TRUE(fs::is_symlink(dir / "LINK.TXT"));
        }
        // NOWHERE is never made with either answer, so nothing was written through the link.
        EXPECT_FALSE(fs::exists(dir / "NOWHERE"));
    }
}

TEST(StubSoundness, AFileSizeLimitIsAWriteErrorThatLeavesNothing) {
    TempDir dir;
    std::vector<uint8_t> data(100000);
    // Bytes are i * 7 cut to 8 bits, so the data is not all zeros; for example i = 37 gives 259,
    // stored as 3.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    pack::ArchiveWriter archive;
    archive.addStored("BIG.BIN", data);
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes());
    // ulimit -f 20 caps files well below the 100,000 bytes of BIG.BIN, and exec makes the stub the
    // shell's own process, so its exit code and signal are reported.
    const ProcessResult result = runProcess("/bin/sh", {"-c", "ulimit -f 20; exec ./VELDORAX.EXE --raw"}, dir.path());
    // No signal means the stub was not ended by passing the file-size limit; the failing write
    // must show as exit code 7 with its message.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_TRUE(result.output.ends_with("Disk full or write error\r\n")) << result.output;
    EXPECT_FALSE(fs::exists(dir / "BIG.BIN"));
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

}  // namespace
}  // namespace vx
