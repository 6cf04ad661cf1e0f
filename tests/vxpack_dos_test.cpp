// vxpack with the DOS stub: --dos picks it, list and test read what it made,
// and the file runs in DOSBox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dosbox_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

// Builds a self-extracting file with --dos into MADE, attaches its archive behind a fresh stub
// into ATTACHED, then checks list and test on the MADE copy and runs it in DOSBox. The folder C
// serves as the drive handed to DosBoxSession.
TEST(VxpackDos, CreateAndAttachWithTheDosStubThenListTestAndRunIt) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    fs::create_directories(drive / "MADE");
    fs::create_directories(drive / "ATTACHED");
    writeFileBytes(root / "NOTE.TXT", bytesOf("a note\r\n"));
    fs::copy_file(corpusPath("expected/PROSE.TXT"), root / "PROSE.TXT");

    // Options sit among the files: --text comes before NOTE.TXT and --method 8 before PROSE.TXT.
    // Creation must still succeed, with member names taken relative to root, the working folder.
    const ProcessResult created = runVxpack(
        {"create", "--dos", (drive / "MADE" / "VELDORAX.EXE").string(), "--text", "Hello DOS", "NOTE.TXT",
         "--method", "8", "PROSE.TXT"},
        root.path());
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    const auto made = readFileBytes(drive / "MADE" / "VELDORAX.EXE");
    const auto stub = readFileBytes(dosStubPath());
    // The file must be longer than the stub alone, since the archive follows it. Its first two
    // bytes must be "MZ", the DOS executable signature.
    ASSERT_GT(made.size(), stub.size());
    EXPECT_EQ(std::vector<uint8_t>(made.begin(), made.begin() + 2), bytesOf("MZ"));

    // The archive moves from one self-extracting file behind a fresh stub.
    const ProcessResult attached = runVxpack(
        {"attach", "--dos", (drive / "MADE" / "VELDORAX.EXE").string(), (drive / "ATTACHED" / "VELDORAX.EXE").string()},
        root.path());
    ASSERT_EQ(attached.exitCode, 0) << attached.errors;
    // Byte equality with the created file shows that attach rebuilt the same stub-plus-archive
    // image from the archive it found.
    EXPECT_EQ(readFileBytes(drive / "ATTACHED" / "VELDORAX.EXE"), made);

    const ProcessResult listed = runVxpack({"list", (drive / "MADE" / "VELDORAX.EXE").string()}, root.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    // The archive offset that list reports must equal the stub's size, so nothing lies between the
    // stub and the archive.
    EXPECT_NE(listed.output.find("archive at offset " + std::to_string(stub.size())), std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("PROSE.TXT"), std::string::npos) << listed.output;
    const ProcessResult tested = runVxpack({"test", (drive / "MADE" / "VELDORAX.EXE").string()}, root.path());
    EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;

    DosBoxSession dos(drive);
    dos.addRun("MADE");
    dos.run();
    // Index 0 is the run added by addRun above. Its output must start with the --text banner ended
    // by CRLF.
    EXPECT_EQ(dos.errorLevel(0), 0) << dos.output(0);
    EXPECT_EQ(dos.output(0).rfind("Hello DOS\r\n", 0), 0u) << dos.output(0);
    // The members appear in MADE, beside the program that ran, with their bytes unchanged.
    EXPECT_EQ(readFileBytes(drive / "MADE" / "NOTE.TXT"), bytesOf("a note\r\n"));
    EXPECT_EQ(readFileBytes(drive / "MADE" / "PROSE.TXT"), readFileBytes(corpusPath("expected/PROSE.TXT")));
}

TEST(VxpackDos, DosAndStubTogetherAreRefused) {
    TempDir dir;
    writeFileBytes(dir / "A.TXT", bytesOf("a"));
    // Exit code 1 and no OUT.EXE mean the conflict is refused before any output file is created.
    const ProcessResult result = runVxpack({"create", "--dos", "--stub", "x", "OUT.EXE", "A.TXT"}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("--dos and --stub both choose the extractor"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(dir / "OUT.EXE"));
}

}  // namespace
}  // namespace vx
