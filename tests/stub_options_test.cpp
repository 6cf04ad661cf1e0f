// The stub where people run it, as a real process: it finds its own file
// however it was started, its console reads well through pipes, and it takes
// the options every self-extractor has.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;

// A member's CRC as a listing shows it.
std::string crcText(const std::string& contents) {
    // Five chars hold four hex digits and the terminating NUL. %04X zero-pads, so a CRC below
    // 0x1000 still shows four digits, as in the listing's CRC column.
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X", pack::crcOf(bytesOf(contents)));
    return crc;
}

// Builds an archive holding one stored member followed by the end record.
std::vector<uint8_t> archiveOf(const std::string& name, const std::string& contents) {
    pack::ArchiveWriter archive;
    archive.addStored(name, bytesOf(contents));
    archive.addEnd();
    return archive.bytes();
}

TEST(StubOwnFile, FoundRenamedFromAnotherFolderAndThroughThePath) {
    TempDir root;
    std::filesystem::create_directory(root / "x");
    std::filesystem::create_directory(root / "y");
    // A decoy of the same name where the program is run from.
    makeSelfExtractor(root / "x", archiveOf("FROMX.TXT", "x"), "SETUP.EXE");
    // This copy has parentheses in its name and the same archive as SETUP.EXE in x.
    makeSelfExtractor(root / "x", archiveOf("FROMX.TXT", "x"), "SETUP(1).EXE");
    makeSelfExtractor(root / "y", archiveOf("DECOY.TXT", "y"), "SETUP.EXE");
    const struct {
        const char* how;
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    } runs[] = {
        {"by its path", root / "x" / "SETUP.EXE", {}, {}},
        {"renamed", root / "x" / "SETUP(1).EXE", {}, {}},
        {"through PATH", "/bin/sh", {"-c", "SETUP.EXE"}, {"PATH=" + (root / "x").string() + ":/usr/bin:/bin"}},
    };
    for (const auto& run : runs) {
        // The previous run's FROMX.TXT is removed, so each run writes it afresh without an
        // overwrite question.
        std::filesystem::remove(root / "y" / "FROMX.TXT");
        // The PATH run names no folder, so the shell finds SETUP.EXE in x.
        const ProcessResult result = runProcess(run.program, run.arguments, root / "y", {}, run.environment);
        EXPECT_EQ(result.exitCode, 0) << run.how << ": " << result.output << result.errors;
        EXPECT_EQ(result.output, "Expanding FROMX.TXT Finished.\n") << run.how;
        EXPECT_EQ(readFileBytes(root / "y" / "FROMX.TXT"), bytesOf("x")) << run.how;
        EXPECT_FALSE(std::filesystem::exists(root / "y" / "DECOY.TXT")) << run.how;
    }
}

TEST(StubConsole, TheLocalesCharacterSetAndArchiveTextCannotDriveTheTerminal) {
    TempDir dir;
    pack::ArchiveWriter archive;
    // Escape, bell and bytes above 0x7F are in the archive's text, so it reaches the console
    // unfiltered only if the stub lets it.
    archive.addText("\x1B[2J\x1B[HAll files verified OK.\x07 caf\x82 \xC9\xCD\xBB");
    archive.addStored("A.TXT", bytesOf("a"));
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes());

    // Not a terminal: no bar, one line per member, lines ending in LF.
    const std::string utf8 = runProcess(dir / "VELDORAX.EXE", {}, dir.path(), {}, {"LC_ALL=C.UTF-8"}).output;
    // In a UTF-8 locale each such byte comes out as the printable character in this expectation,
    // never as the raw byte.
    EXPECT_EQ(utf8, "\u2190[2J\u2190[HAll files verified OK.\u2022 caf\u00E9 \u2554\u2550\u2557\n"
                    "Expanding A.TXT Finished.\n");

    // A locale that is not UTF-8 gets ASCII: no byte a terminal could take
    // for a control, C1 included.
    std::filesystem::remove(dir / "A.TXT");
    const std::string ascii = runProcess(dir / "VELDORAX.EXE", {}, dir.path(), {}, {"LC_ALL=en_US.ISO-8859-1"}).output;
    // Here every byte that is a control or above 0x7F becomes '?': the two escapes, the bell, the
    // 0x82 and the three bytes at the end.
    EXPECT_EQ(ascii, "?[2J?[HAll files verified OK.? caf? ???\nExpanding A.TXT Finished.\n");

    // The raw console: the DOS bytes, exactly, whatever the locale.
    std::filesystem::remove(dir / "A.TXT");
    const std::string dos = runProcess(dir / "VELDORAX.EXE", {"--raw"}, dir.path(), {}, {"LC_ALL=C.UTF-8"}).output;
    // --raw writes the archive text unchanged with CRLF and the member line in finished() form,
    // whatever the locale.
    EXPECT_EQ(dos, "\x1B[2J\x1B[HAll files verified OK.\x07 caf\x82 \xC9\xCD\xBB\r\n" + finished("A.TXT"));
}

// A folder with the stub carrying two members and a text, OLD.TXT already there.
struct OptionsFolder {
    // OLD.TXT already holds "old". Its member carries two explicit header values; FRESH.TXT goes
    // through addStored.
    OptionsFolder() {
        writeFileBytes(dir / "OLD.TXT", bytesOf("old"));
        pack::ArchiveWriter archive;
        archive.addText("Hello.");
        archive.addMember(pack::makeMemberHeader("OLD.TXT", METHOD_STORED, bytesOf("new"), bytesOf("new"),
                                                 0x5A8D, 0x6B2E),
                          bytesOf("new"));
        archive.addStored("FRESH.TXT", bytesOf("fresh"));
        archive.addEnd();
        makeSelfExtractor(dir.path(), archive.bytes());
    }
    // With no keys, any question would get no answer.
    ProcessResult run(const std::vector<std::string>& arguments, const std::string& keys = {}) {
        return runSelfExtractor(dir.path(), arguments, keys);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& file : listFiles(dir.path())) found.push_back(file.first);
        return found;
    }
    TempDir dir;
};

TEST(StubOptions, HelpListAndTestWriteNothing) {
    OptionsFolder folder;
    // Each spelling must exit 0, start with the version line and end with the member count.
    for (const char* help : {"-h", "--help", "-?"}) {
        const ProcessResult result = folder.run({help});
        EXPECT_EQ(result.exitCode, 0) << help;
        // rfind(..., 0) == 0 holds only when the output starts with that line.
        EXPECT_EQ(result.output.rfind("Veldorax self-extracting archive 1.0.0\r\n", 0), 0u) << result.output;
        EXPECT_NE(result.output.find("  -y         replace files that exist without asking\r\n"), std::string::npos);
        EXPECT_NE(result.output.find("128 + N stopped by signal N"), std::string::npos);
        EXPECT_TRUE(result.output.ends_with("\r\nIt holds 2 files.\r\n")) << help;
        // Help walks the archive to count its members but prints none of its text records.
        EXPECT_EQ(result.output.find("Hello."), std::string::npos) << "the counting walk shows nothing";
    }

    const ProcessResult list = folder.run({"-l"});
    EXPECT_EQ(list.exitCode, 0);
    // A stored member's packed and original sizes are equal, so each shows 0% saved. The totals
    // add 3 + 5 = 8.
    EXPECT_EQ(list.output,
              "Method    Packed  Original  Saved  Date       Time      CRC   Name\r\n"
              "------  --------  --------  -----  -------------------  ----  ------------\r\n"
              "  text  \"Hello.\"\r\n"
              "     2         3         3     0%  2025-04-13 13:25:28  " + crcText("new") + "  OLD.TXT\r\n"
              "     2         5         5     0%  1980-00-00 00:00:00  " + crcText("fresh") + "  FRESH.TXT\r\n"
              "------  --------  --------  -----                              ------------\r\n"
              "               8         8     0%                              2 members, 1 text\r\n");

    const ProcessResult test = folder.run({"-t"});
    EXPECT_EQ(test.exitCode, 0);
    const std::string testing = "Testing OLD.TXT " + std::string(10, '\xB0') + std::string(10, '\b') +
                                std::string(10, '\xDB') + std::string(10, '\b') + "Finished. \r\n";
    // The 8 in the length is "Hello.\r\n". Only the first member's line is compared, and the bar
    // bytes are raw here as under --raw.
    EXPECT_EQ(test.output.substr(0, 8 + testing.size()), "Hello.\r\n" + testing);

    // -h, -l and -t leave the folder as it was: one file, still "old".
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"OLD.TXT"}));
    EXPECT_EQ(readFileBytes(folder.dir / "OLD.TXT"), bytesOf("old"));
}

TEST(StubOptions, ReplaceRulesAndQuiet) {
    {
        OptionsFolder folder;
        // -y replaces OLD.TXT without a question. -q hides the member lines but not the archive
        // text.
        const ProcessResult result = folder.run({"-y", "-q"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, "Hello.\r\n");
        EXPECT_EQ(readFileBytes(folder.dir / "OLD.TXT"), bytesOf("new"));
        EXPECT_EQ(readFileBytes(folder.dir / "FRESH.TXT"), bytesOf("fresh"));
    }
    {
        OptionsFolder folder;
        // -n answers every question with no. Kept files still allow exit 0.
        const ProcessResult result = folder.run({"-n"});
        EXPECT_EQ(result.exitCode, 0) << "keeping a file is no failure";
        EXPECT_EQ(result.output, "Hello.\r\nOLD.TXT exists.  Not overwritten.\r\n" + finished("FRESH.TXT"));
        EXPECT_EQ(readFileBytes(folder.dir / "OLD.TXT"), bytesOf("old"));
    }
    {
        // Quiet, a damaged member names itself in its message.
        TempDir dir;
        MemberHeader bad = pack::makeMemberHeader("BAD.TXT", METHOD_STORED, bytesOf("data"), bytesOf("data"), 0, 0);
        // Flipping the lowest CRC bit is enough for the stored data to fail its check.
        bad.crc ^= 1;
        pack::ArchiveWriter archive;
        archive.addMember(bad, bytesOf("data"));
        archive.addEnd();
        makeSelfExtractor(dir.path(), archive.bytes());
        const ProcessResult result = runSelfExtractor(dir.path(), {"-q"});
        EXPECT_EQ(result.exitCode, 1);
        // Even under -q the error is printed and names the member.
        EXPECT_EQ(result.output, "BAD.TXT: CRC mismatch, file damaged.\r\n");
    }
}

TEST(StubOptions, UnknownOptionAndFoldersWithBlanksOrLeadingDashes) {
    OptionsFolder folder;
    // An unknown option stops the run before any extraction, although "out" was also given.
    const ProcessResult unknown = folder.run({"-x", "out"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.output, "Unknown option -x; -h lists the options.\r\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"OLD.TXT"}));

    std::filesystem::create_directory(folder.dir / "My Files");
    // "My Files" is one argument, taken whole as the target folder.
    const ProcessResult blank = folder.run({"My Files"});
    EXPECT_EQ(blank.exitCode, 0) << blank.output;
    EXPECT_EQ(readFileBytes(folder.dir / "My Files" / "OLD.TXT"), bytesOf("new"));

    std::filesystem::create_directory(folder.dir / "-odd");
    // "--" ends the options, so "-odd" is a folder.
    const ProcessResult dashed = folder.run({"-q", "--", "-odd"});
    EXPECT_EQ(dashed.exitCode, 0) << dashed.output;
    EXPECT_EQ(readFileBytes(folder.dir / "-odd" / "FRESH.TXT"), bytesOf("fresh"));
}

}  // namespace
}  // namespace vx
