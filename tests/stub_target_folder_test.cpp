// The target folder, through the real stub process: taken once at the start,
// so that a folder or a parent swapped for a link while the stub waits
// receives nothing; made when it is not there; refused in one message when
// it cannot be used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/process_runner.h"
#include "tests/support/running_stub.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

std::vector<uint8_t> archiveOfThree() {
    pack::ArchiveWriter archive;
    archive.addStored("A.TXT", bytesOf("a"));
    archive.addStored("B.TXT", bytesOf("b"));
    archive.addStored("C.TXT", bytesOf("c"));
    archive.addEnd();
    return archive.bytes();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StubTargetFolder, AFolderSwappedForALinkAtTheQuestionReceivesNothing) {
    // The folder itself, or its parent, renamed away and a link put in its
    // place while the stub asks about B.TXT; the Y is about the file asked
    // about, and every member goes on into the folder the run began with.
    for (const bool parent : {false, true}) {
        TempDir dir;
        makeSelfExtractor(dir.path(), archiveOfThree());
        fs::create_directories(dir / "t" / "out");
        writeFileBytes(dir / "t" / "out" / "B.TXT", bytesOf("old"));
        const fs::path decoy = parent ? dir / "decoy" / "out" : dir / "t" / "elsewhere";
        fs::create_directories(decoy);
        writeFileBytes(decoy / "B.TXT", bytesOf("victim"));

        RunningStub stub(dir.path(), {"t/out"}, false);
        ASSERT_TRUE(stub.waitFor("Overwrite it?")) << stub.output();
        fs::path held;
        if (parent) {
            fs::rename(dir / "t", dir / "t.moved");
            fs::create_directory_symlink(dir / "decoy", dir / "t");
            held = dir / "t.moved" / "out";
        } else {
            fs::rename(dir / "t" / "out", dir / "t" / "out.moved");
            fs::create_directory_symlink("elsewhere", dir / "t" / "out");
            held = dir / "t" / "out.moved";
        }
        stub.type("y");
        const ProcessResult result = stub.finish();

        EXPECT_EQ(result.exitCode, 0) << parent << result.output;
        EXPECT_EQ(namesIn(decoy), std::vector<std::string>{"B.TXT"}) << parent;
        EXPECT_EQ(readFileBytes(decoy / "B.TXT"), bytesOf("victim")) << parent;
        EXPECT_EQ(namesIn(held), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"})) << parent;
        EXPECT_EQ(readFileBytes(held / "B.TXT"), bytesOf("b")) << parent;
    }
}

TEST(StubTargetFolder, AMissingFolderIsMadeWithItsParentsAndSaidOnce) {
    // On Linux the word is a path as the shell gave it: a\b is one folder.
    const struct {
        const char* word;
        const char* made;
    } cases[] = {{"new/sub", "new/sub"}, {"a\\b", "a\\b"}};
    for (const auto& c : cases) {
        TempDir dir;
        makeSelfExtractor(dir.path(), archiveOfThree());
        const ProcessResult result = runSelfExtractor(dir.path(), {c.word});
        EXPECT_EQ(result.exitCode, 0) << c.word;
        EXPECT_EQ(result.output, "Created folder " + std::string(c.word) + ".\r\n" + finished("A.TXT") +
                                     finished("B.TXT") + finished("C.TXT"));
        EXPECT_EQ(namesIn(dir / c.made), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"})) << c.word;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"VELDORAX.EXE", fs::path(c.made).begin()->string()}))
            << c.word;
    }
}

TEST(StubTargetFolder, AFolderThatCannotBeUsedIsOneMessageAndNoMemberIsTried) {
    const bool root = geteuid() == 0;
    const struct {
        const char* word;
        const char* message;
        bool asNobody;
    } cases[] = {
        {"FILE", "Cannot use folder FILE: not a folder.", false},
        {"FILE/sub", "Cannot use folder FILE/sub: not a folder.", false},
        {"ro", "Cannot use folder ro: access denied.", true},
        {"ro/new", "Cannot create folder ro/new: access denied.", true},
    };
    for (const auto& c : cases) {
        if (c.asNobody && !root) continue;  // needs root to run the stub as another user
        TempDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        const fs::path stub = makeSelfExtractor(dir.path(), archiveOfThree());
        fs::permissions(stub, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        writeFileBytes(dir / "FILE", bytesOf("a file"));
        fs::create_directory(dir / "ro");  // root's, 0755: nobody may not write it
        const ProcessResult result =
            c.asNobody ? runProcess("/usr/bin/setpriv",
                                    {"--reuid=65534", "--regid=65534", "--clear-groups", stub.string(), "--raw", c.word},
                                    dir.path())
                       : runSelfExtractor(dir.path(), {c.word});
        EXPECT_EQ(result.output, std::string(c.message) + "\r\n") << c.word << result.errors;
        EXPECT_EQ(result.exitCode, 1) << c.word;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"FILE", "VELDORAX.EXE", "ro"})) << c.word;
        EXPECT_TRUE(fs::is_empty(dir / "ro")) << c.word;
    }
}

// Sets or clears the append-only flag of a folder; false where the file
// system or the rights do not allow it.
bool setAppendOnly(const fs::path& folder, bool on) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    close(descriptor);
    return done;
}

TEST(StubTargetFolder, AnAppendOnlyFolderIsRefusedBeforeAnyFileIsLeftInIt) {
    // Files could be made there, but neither renamed into place nor removed.
    TempDir dir;
    makeSelfExtractor(dir.path(), archiveOfThree());
    fs::create_directory(dir / "LOG");
    if (!setAppendOnly(dir / "LOG", true)) GTEST_SKIP() << "no append-only folders here";
    const ProcessResult result = runSelfExtractor(dir.path(), {"LOG"});
    const bool empty = fs::is_empty(dir / "LOG");
    setAppendOnly(dir / "LOG", false);
    EXPECT_EQ(result.output,
              "Cannot use folder LOG: it is append-only, so no file could be put in place or removed again.\r\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(empty);
}

}  // namespace
}  // namespace vx
