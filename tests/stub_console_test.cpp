// The stub's own console, as a shell user meets it: messages on standard
// error, member lines on standard output, a bar only on a terminal, and the
// command line read the way Unix commands read theirs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/terminal_runner.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

// Builds the text repeated count times, and an empty string when count is zero or below.
// std::string(n, c) can only repeat a single char, so this is what repeats the multi-byte bar
// glyphs.
std::string times(int count, const std::string& text) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

// A text, a file that exists, one of a method the stub lacks, a damaged
// one and a new one.
struct ConsoleFolder {
    // The members go in a fixed order: text, OLD.TXT, ODD.BIN, BROKEN.DAT, FRESH.TXT. Each test's
    // expected console follows that order line for line.
    ConsoleFolder() {
        writeFileBytes(dir / "OLD.TXT", bytesOf("old"));
        const auto data = bytesOf("some data");
        // The header is first made from the matching data, so only the CRC is wrong once it is
        // altered below.
        MemberHeader broken = pack::makeMemberHeader("BROKEN.DAT", METHOD_STORED, data, data, 0, 0);
        // XOR with 0x0101 flips two bits of the stored CRC, so it can never equal the CRC of the
        // data.
        broken.crc ^= 0x0101;
        pack::ArchiveWriter archive;
        archive.addText("Hello.");
        archive.addStored("OLD.TXT", bytesOf("new"));
        // Method 5 is passed as a bare number. The tests expect the stub to reject it with
        // "compression type 5 not supported." and to go on with the next member.
        archive.addMember(pack::makeMemberHeader("ODD.BIN", 5, data, data, 0, 0), data);
        archive.addMember(broken, data);
        archive.addStored("FRESH.TXT", bytesOf("fresh"));
        archive.addEnd();
        // The stub is written into dir. Every test runs it with dir as the working folder, so the
        // members land beside it, next to the OLD.TXT that already holds "old".
        program = makeSelfExtractor(dir.path(), archive.bytes());
    }
    TempDir dir;
    fs::path program;
};

// The typed key is appended after this prompt in each expectation. That puts the echoed answer
// right after ANSWERS.
const std::string QUESTION = "OLD.TXT exists.  Overwrite it?" + ANSWERS;
const std::string UNSUPPORTED = "ODD.BIN: compression type 5 not supported.";
const std::string DAMAGED = "BROKEN.DAT: CRC mismatch, file damaged.";

// Two keys are fed, "xy". Only "y" shows after the question in the expected errors, so the x draws
// no echo and the y answers.
TEST(StubConsole, MessagesOnStandardErrorAndOneLinePerMemberOnOutput) {
    ConsoleFolder folder;
    const ProcessResult result = runProcess(folder.program, {}, folder.dir.path(), "xy", {"LC_ALL=C.UTF-8"});
    // Exit code 1 comes from ODD.BIN and BROKEN.DAT, even though the other two members finish.
    EXPECT_EQ(result.exitCode, 1);
    // Standard output is not a terminal here. There is no bar, one line per finished member, and
    // lines end in LF.
    EXPECT_EQ(result.output, "Hello.\nExpanding OLD.TXT Finished.\nExpanding FRESH.TXT Finished.\n");
    EXPECT_EQ(result.errors, QUESTION + "y\n" + UNSUPPORTED + "\n" + DAMAGED + "\n");
    // OLD.TXT holds "new" because the question was answered with y.
    EXPECT_EQ(readFileBytes(folder.dir / "OLD.TXT"), bytesOf("new"));
}

// The transcript of the one terminal is read from result.errors. With true, the text and member
// lines land there too, as this expectation shows; in the next test, false leaves them in
// result.output.
TEST(StubConsole, OnATerminalTheBarIsDrawnAndAFailedLineMakesWayForItsMessage) {
    ConsoleFolder folder;
    const ProcessResult result = runOnTerminal(folder.program, {}, folder.dir.path(), true, "y");
    // Ten empty cells, ten backspaces, ten full cells, ten backspaces. The cursor ends at the
    // bar's start, so the ten characters of "Finished. " exactly cover the ten cells.
    const auto drawn = [](const std::string& name) {
        return "Expanding " + name + " " + times(10, "\u2591") + std::string(10, '\b') + times(10, "\u2588") +
               std::string(10, '\b');
    };
    EXPECT_EQ(result.exitCode, 1);
    // For BROKEN.DAT the line is blanked before its message. The 31 spaces are "Expanding " (10) +
    // "BROKEN.DAT" (10) + a space (1) + the 10 bar cells. ODD.BIN draws no bar and gets its
    // message straight away.
    EXPECT_EQ(result.errors, "Hello.\r\n" + QUESTION + "y\r\n" + drawn("OLD.TXT") + "Finished. \r\n" +
                                 UNSUPPORTED + "\r\n" + drawn("BROKEN.DAT") + "\r" +
                                 std::string(31, ' ') + "\r" + DAMAGED + "\r\n" + drawn("FRESH.TXT") +
                                 "Finished. \r\n");
}

TEST(StubConsole, TheQuestionReachesTheTerminalWhileOutputGoesToAFile) {
    ConsoleFolder folder;
    // With false, standard output goes to a file. The question and the failure messages still
    // reach the terminal with CRLF endings.
    const ProcessResult result = runOnTerminal(folder.program, {}, folder.dir.path(), false, "y");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, QUESTION + "y\r\n" + UNSUPPORTED + "\r\n" + DAMAGED + "\r\n");
    // The file gets the same LF lines, without a bar, as in the pipe test above.
    EXPECT_EQ(result.output, "Hello.\nExpanding OLD.TXT Finished.\nExpanding FRESH.TXT Finished.\n");
    EXPECT_EQ(readFileBytes(folder.dir / "OLD.TXT"), bytesOf("new"));
}

// Each case runs in a fresh folder. "out" holds an A.TXT with "old" and the folder "-y" exists, so
// the last expected column shows where the members went. Every usage error exits 1 with nothing
// extracted.
TEST(StubArguments, FormsOfTheCommandLine) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;
        std::string errors;
        std::vector<std::string> inOut;  // the files in out/ afterwards
    } cases[] = {
        {{"out", "-y"}, 0, "Expanding A.TXT Finished.\nExpanding B.TXT Finished.\n", "", {"A.TXT", "B.TXT"}},
        {{"-yq", "out"}, 0, "", "", {"A.TXT", "B.TXT"}},
        {{"out", "-Q", "-y"}, 0, "", "", {"A.TXT", "B.TXT"}},
        {{"out", "-n"}, 0, "out/A.TXT exists.  Not overwritten.\nExpanding B.TXT Finished.\n", "", {"A.TXT", "B.TXT"}},
        {{"-q", "--", "-y"}, 0, "", "", {"A.TXT"}},  // a folder called -y
        {{"--version"}, 0, "Veldorax self-extracting archive 1.0.0\n", "", {"A.TXT"}},
        {{"out", "My Files"}, 1, "", "One folder only: \"out\" and \"My Files\" were given; -h lists the options.\n",
         {"A.TXT"}},
        {{"-y", "out", "-n"}, 1, "", "-y and -n contradict each other; -h lists the options.\n", {"A.TXT"}},
        {{"-lt"}, 1, "", "-l and -t contradict each other; -h lists the options.\n", {"A.TXT"}},
        {{"out", "-yz"}, 1, "", "Unknown option -z; -h lists the options.\n", {"A.TXT"}},
        {{"--bogus", "out"}, 1, "", "Unknown option --bogus; -h lists the options.\n", {"A.TXT"}},
        {{"-", "out"}, 1, "", "Unknown option -; -h lists the options.\n", {"A.TXT"}},
    };
    // The cases cover combined short flags (-yq), an uppercase -Q, "--" turning "-y" into a folder
    // name, and a lone "-" rejected as an option.
    for (const auto& c : cases) {
        std::string shown;
        // Each argument is shown in brackets, so blanks inside an argument stay visible in a
        // failure message.
        for (const auto& argument : c.arguments) shown += " [" + argument + "]";
        TempDir dir;
        fs::create_directory(dir / "out");
        // Only the case that ends the options with "--" extracts into "-y". out/ then keeps just
        // its A.TXT.
        fs::create_directory(dir / "-y");
        writeFileBytes(dir / "out" / "A.TXT", bytesOf("old"));
        pack::ArchiveWriter archive;
        archive.addStored("A.TXT", bytesOf("new"));
        archive.addStored("B.TXT", bytesOf("b"));
        archive.addEnd();
        const fs::path program = makeSelfExtractor(dir.path(), archive.bytes());
        // No keys are fed. No case asks a question: -y or -n decides about out/A.TXT, and "-y"
        // holds no A.TXT.
        const ProcessResult result = runProcess(program, c.arguments, dir.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        EXPECT_EQ(result.output, c.output) << shown;
        EXPECT_EQ(result.errors, c.errors) << shown;
        std::vector<std::string> inOut;
        // The comparison takes listFiles' order as the order of the expected vectors.
        for (const auto& file : listFiles(dir / "out")) inOut.push_back(file.first);
        EXPECT_EQ(inOut, c.inOut) << shown;
        // Nothing is written beside the program either.
        EXPECT_EQ(listFiles(dir.path()).size(), 0u) << shown;
    }
}

TEST(StubArguments, HelpNamesTheProgramAsCalledAndEveryOption) {
    TempDir dir;
    pack::ArchiveWriter archive;
    archive.addStored("A.TXT", bytesOf("a"));
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes(), "SETUP.EXE");
    // The program is started through the shell as "./SETUP.EXE". The usage line must repeat that
    // name as typed.
    const ProcessResult result = runProcess("/bin/sh", {"-c", "./SETUP.EXE --help"}, dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
    // Each entry is searched as a substring. Entries cut short before their description end need
    // not match the rest of their line; "It holds 1 file." checks the singular form.
    for (const char* line : {"Usage: ./SETUP.EXE [options] [FOLDER]\n", "  -h, --help show this help\n",
                             "  --version  show the release\n", "  --raw      write the console",
                             "  --         end of the options", "  -q         quiet",
                             "128 + N stopped by signal N (130: Ctrl-C).\n", "It holds 1 file.\n"}) {
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    }
}

TEST(StubConsole, AnOwnFileItCannotReadIsSaidInTheUsersTerms) {
    // Running the stub as another user needs root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the stub as another user";
    TempDir dir;
    // The folder is opened to everyone so user 65534 can enter it, and could write there if the
    // stub got that far.
    fs::permissions(dir.path(), fs::perms::all);
    pack::ArchiveWriter archive;
    archive.addStored("A.TXT", bytesOf("a"));
    archive.addEnd();
    const fs::path program = makeSelfExtractor(dir.path(), archive.bytes(), "SETUP.EXE");
    // Group and others get execute but not read. User 65534 can start the program but cannot open
    // it to reach the archive at its end.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // setpriv switches the real and effective user and group to 65534 and drops the supplementary
    // groups before it runs the stub.
    const ProcessResult result = runProcess(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "Cannot read " + program.string() +
                                 ", the program's own file: permission denied (it needs read permission, not "
                                 "only execute).\n");
    // The failed read of its own file means no member is written.
    EXPECT_FALSE(fs::exists(dir / "A.TXT"));
}

// The stub's listing and vxpack's are one table, line for line (vxpack puts
// the archive's name above it).
TEST(StubListing, TheSameTableAsVxpackList) {
    ConsoleFolder folder;
    // The stub exits 0 although ODD.BIN and BROKEN.DAT would fail to extract. Listing neither
    // decodes members nor checks their CRCs.
    const ProcessResult stub = runProcess(folder.program, {"-l"}, folder.dir.path(), {}, {"LC_ALL=C.UTF-8"});
    const ProcessResult vxpack = runProcess(VELDORAX_VXPACK_PATH, {"list", folder.program.string()},
                                            folder.dir.path(), {}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(stub.exitCode, 0) << stub.errors;
    // Everything up to and including vxpack's first newline is dropped. The rest must equal the
    // stub's whole output.
    const std::string table = vxpack.output.substr(vxpack.output.find('\n') + 1);
    EXPECT_EQ(stub.output, table);
    EXPECT_NE(table.find("  text  \"Hello.\"\n"), std::string::npos) << table;
    // ODD.BIN and BROKEN.DAT are counted with the other two.
    EXPECT_NE(table.find("4 members, 1 text\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace vx
