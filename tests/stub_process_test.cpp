// The built stub run as a real process on self-extracting files.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "packer/stub_config.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;

// Two texts come first; the empty one prints a bare CRLF. The keys "xy" answer the single
// question, as in the console tests.
TEST(StubProcess, WholeRunExactConsoleAndExitCode) {
    TempDir dir;
    writeFileBytes(dir / "OLD.TXT", bytesOf("old contents"));
    const auto fresh = bytesOf("new contents\r\n");
    const auto data = bytesOf("some data");
    MemberHeader broken = pack::makeMemberHeader("BROKEN.DAT", METHOD_STORED, data, data, 0, 0);
    // Two bits of the stored CRC are flipped, so the data never matches it.
    broken.crc ^= 0x0101;
    pack::ArchiveWriter archive;
    archive.addText("Welcome to the demo.");
    archive.addText("");
    archive.addStored("OLD.TXT", fresh);
    archive.addMember(pack::makeMemberHeader("ODD.BIN", 5, data, data, 0, 0), data);
    archive.addMember(broken, data);
    // A member with no data must still produce a file, of size zero.
    archive.addStored("EMPTY", {});
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes());

    const ProcessResult result = runSelfExtractor(dir.path(), {}, "xy");
    EXPECT_EQ(result.output,
              "Welcome to the demo.\r\n"
              "\r\n"
              "OLD.TXT exists.  Overwrite it?" + ANSWERS + "y\r\n" +
                  finished("OLD.TXT") +
                  "compression type 5 not supported.\r\n" +
                  damaged("BROKEN.DAT") + finished("EMPTY"));
    // Exit 1 comes from the unsupported method and the damaged member. Each is reported and the
    // run goes on.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFileBytes(dir / "OLD.TXT"), fresh);
    // The damaged member leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "BROKEN.DAT"));
    EXPECT_EQ(std::filesystem::file_size(dir / "EMPTY"), 0u);
}

TEST(StubProcess, CorpusStoredArchiveIntoATargetFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    makeSelfExtractor(dir.path(), readFileBytes(corpusPath("method2/archive.bin")));
    // "out" already exists. Every member lands inside it and is compared with its expected/ copy.
    const ProcessResult result = runSelfExtractor(dir.path(), {"out"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    for (const char* name : {"PROSE.TXT", "NOISE.BIN", "RUNS.BIN", "TABLE.DAT", "ONE.TXT", "EMPTY.TXT"}) {
        EXPECT_EQ(readFileBytes(dir / "out" / name), readFileBytes(corpusPath(std::string("expected/") + name)))
            << name;
    }
}

#ifdef VELDORAX_STATIC_STUB_PATH
// The stub as shipped, static: every method of the corpus, with the same
// console bytes as the tested (sanitized) stub.
TEST(StaticStub, ExpandsTheCorpusAsTheTestedStub) {
    // A corpus missing from disk is skipped, not failed.
    for (const char* method : {"method2", "method3", "method8-width9", "method8-width13", "method9", "method10"}) {
        if (!std::filesystem::exists(corpusPath(std::string(method) + "/archive.bin"))) continue;
        const auto archive = readFileBytes(corpusPath(std::string(method) + "/archive.bin"));
        TempDir tested;
        makeSelfExtractor(tested.path(), archive);
        // The tested stub's run sets the expected exit code, console bytes and files.
        const ProcessResult expected = runSelfExtractor(tested.path());

        TempDir dir;
        std::vector<uint8_t> image = readFileBytes(VELDORAX_STATIC_STUB_PATH);
        // The shipped stub's bytes are followed directly by the archive.
        image.insert(image.end(), archive.begin(), archive.end());
        writeFileBytes(dir / "SETUP.EXE", image);
        std::filesystem::permissions(dir / "SETUP.EXE", std::filesystem::perms::owner_all);
        // --raw makes the shipped stub print the console bytes exactly, to be compared with the
        // tested stub's output.
        const ProcessResult result = runProcess(dir / "SETUP.EXE", {"--raw"}, dir.path());
        EXPECT_EQ(result.exitCode, expected.exitCode) << method;
        EXPECT_EQ(result.output, expected.output) << method;
        // Each file the tested stub left in its folder must exist with the same bytes here.
        for (const auto& file : listFiles(tested.path())) {
            EXPECT_EQ(readFileBytes(dir / file.first), file.second) << method << " " << file.first;
        }
    }
}
#endif

TEST(StubProcess, DirectoryNameTooLong) {
    TempDir dir;
    makeSelfExtractor(dir.path(), {});
    // A single folder argument of 79 characters is refused with this message and exit code 1.
    const ProcessResult result = runSelfExtractor(dir.path(), {std::string(79, 'd')});
    EXPECT_EQ(result.output, "Directory name too long.\r\n");
    EXPECT_EQ(result.exitCode, 1);
}

TEST(StubProcess, ArchiveStartAtOrPastTheEnd) {
    // At the end: a stub without its archive, no end record. Beyond the end
    // (also so far that a position behind it would wrap to the file's start):
    // the file is damaged, and no byte of the program is taken for a record.
    const std::string beyond = "This file is damaged: it ends before its archive begins.\r\n";
    const struct {
        uint32_t extra;
        const std::string& output;
    } cases[] = {{0, BAD_HEADER}, {5, beyond}, {0, beyond}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        TempDir dir;
        const auto path = makeSelfExtractor(dir.path(), {});
        auto image = readFileBytes(path);
        // Case 0 starts the archive exactly at the file's end, case 1 five bytes past it. Case 2
        // uses UINT32_MAX, where the next position, UINT32_MAX + 1, wraps to 0 in 32 bits.
        const uint32_t start = i == 2 ? UINT32_MAX : static_cast<uint32_t>(image.size()) + cases[i].extra;
        // An empty string back from patchStubConfig means the start was written into the image.
        ASSERT_EQ(pack::patchStubConfig(image, start, "VELDORAX.EXE"), "");
        writeFileBytes(path, image);
        const ProcessResult result = runSelfExtractor(dir.path());
        EXPECT_EQ(result.output, cases[i].output) << i;
        EXPECT_EQ(result.exitCode, 1) << i;
    }
}

TEST(StubProcess, SignalRemovesTheTemporaryFile) {
    // Many members and a console nobody reads: the stub blocks writing to the
    // console while a member's temporary file is open, and is stopped there.
    TempDir dir;
    pack::ArchiveWriter archive;
    // There are 3000 one-byte members, F0 to F2999.
    for (int i = 0; i < 3000; ++i) archive.addStored("F" + std::to_string(i), bytesOf("x"));
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes());
    bool temporarySeen = false;
    // runStoppedSelfExtractor reports through temporarySeen whether a temporary file was found
    // before the signal was sent.
    const ProcessResult result = runStoppedSelfExtractor(dir.path(), SIGTERM, &temporarySeen);
    EXPECT_TRUE(temporarySeen);
    EXPECT_EQ(result.signal, SIGTERM);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // No name starting with ".vx" may remain after the signal.
        EXPECT_NE(name.rfind(".vx", 0), 0u) << name;
        if (name != "VELDORAX.EXE") {
            // Every member written before the stop holds its whole byte, "x"; none is left partly
            // written.
            EXPECT_EQ(readFileBytes(entry.path()), bytesOf("x")) << name;
        }
    }
}

}  // namespace
}  // namespace vx
