// What vxpack writes and reads beyond plain files: outputs that are not
// regular files, names and dates a member cannot keep, texts in the DOS
// character set, members the extractor would skip, inputs without end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "packer/archive_reader.h"
#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Writes count copies of piece to path without holding them: the forked
// child of a test starts with the test's own memory.
void writeRepeated(const fs::path& path, const std::vector<uint8_t>& piece, size_t count) {
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < count; ++i) out.write(reinterpret_cast<const char*>(piece.data()), piece.size());
}

TEST(VxpackOutput, WhatIsNotARegularFileIsWrittenThroughNeverReplaced) {
    TempDir dir;
    writeFileBytes(dir / "a.txt", bytesOf("some text"));
    ASSERT_EQ(runVxpack({"create", "--bare", "PLAIN.ARC", "a.txt"}, dir.path()).exitCode, 0);
    const auto plain = readFileBytes(dir / "PLAIN.ARC");

    // A FIFO, read by another party as vxpack writes.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = readFileBytes(dir / "pipe"); });
    const ProcessResult fifo = runVxpack({"create", "--bare", "pipe", "a.txt"}, dir.path());
    reader.join();
    EXPECT_EQ(fifo.exitCode, 0) << fifo.errors;
    EXPECT_EQ(received, plain);
    EXPECT_EQ(fifo.output, "");
    struct stat status {};
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // Standard output, also under another name; the totals then go to
    // standard error.
    for (const char* name : {"-", "/dev/stdout"}) {
        const ProcessResult out = runVxpack({"create", "--bare", name, "a.txt"}, dir.path());
        EXPECT_EQ(out.exitCode, 0) << name;
        EXPECT_EQ(out.output, std::string(plain.begin(), plain.end())) << name;
        EXPECT_NE(out.errors.find("1 member, 9 bytes in"), std::string::npos) << out.errors;
    }

    // A device that fails every write: an error, and the device stays one.
    const ProcessResult full = runVxpack({"create", "--bare", "/dev/full", "a.txt"}, dir.path());
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.errors.find("cannot write '/dev/full'"), std::string::npos) << full.errors;
    ASSERT_EQ(stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));

    // A link to a regular file: the file is replaced, the link stays.
    writeFileBytes(dir / "REAL.ARC", bytesOf("old"));
    fs::create_symlink("REAL.ARC", dir / "LINK.ARC");
    EXPECT_EQ(runVxpack({"create", "--bare", "LINK.ARC", "a.txt"}, dir.path()).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.ARC"));
    EXPECT_EQ(readFileBytes(dir / "REAL.ARC"), plain);
}

TEST(VxpackOutput, SelfNamedMemberClampedDateDosTextAndTotals) {
    TempDir dir;
    writeFileBytes(dir / "setup.exe", bytesOf("not the program"));
    writeFileBytes(dir / "OLD.TXT", bytesOf("from 1970"));
    const struct utimbuf epoch = {0, 0};
    ASSERT_EQ(utime((dir / "OLD.TXT").c_str(), &epoch), 0);

    const ProcessResult made =
        runVxpack({"create", "SETUP.EXE", "--text", "caf\u00E9 \u2554\u2550\u2557", "setup.exe", "OLD.TXT"},
               dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_NE(made.errors.find("renamed 'setup.exe' to SETUP~1.EXE: the self-extracting file itself has that name"),
              std::string::npos)
        << made.errors;
    EXPECT_NE(made.errors.find("'OLD.TXT': its date lies outside 1980-2107, the years DOS can hold; stored as "
                               "1980-01-01 00:00:00"),
              std::string::npos)
        << made.errors;
    EXPECT_EQ(made.output.rfind("2 members, 24 bytes in, ", 0), 0u) << made.output;

    // The text holds the DOS characters; list shows them in UTF-8.
    const ProcessResult listing = runVxpack({"list", "SETUP.EXE"}, dir.path());
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.output.find("  text  \"caf\u00E9 \u2554\u2550\u2557\"\n"), std::string::npos);
    const auto file = readFileBytes(dir / "SETUP.EXE");
    const std::vector<uint8_t> dosText = {0xFE, 8, 0x63, 0x61, 0x66, 0x82, 0x20, 0xC9, 0xCD, 0xBB};
    EXPECT_NE(std::search(file.begin(), file.end(), dosText.begin(), dosText.end()), file.end());

    // Run where it was made: the program is never asked about itself.
    fs::remove(dir / "setup.exe");
    fs::remove(dir / "OLD.TXT");
    const ProcessResult run = runProcess(dir / "SETUP.EXE", {}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readFileBytes(dir / "SETUP~1.EXE"), bytesOf("not the program"));
}

TEST(VxpackOutput, TestAndListJudgeNamesAsTheExtractorDoes) {
    TempDir dir;
    pack::ArchiveWriter archive;
    // A path, a device DOS would write to, a character DOS refuses.
    const char* unsafe[] = {"A/B.TXT", "con.txt", "A+B.TXT"};
    for (const char* name : unsafe) archive.addStored(name, bytesOf("aside"));
    archive.addStored("GOOD.TXT", bytesOf("good"));
    archive.addEnd();
    writeFileBytes(dir / "ODD.ARC", archive.bytes());

    const ProcessResult tested = runVxpack({"test", "ODD.ARC"}, dir.path());
    const ProcessResult listed = runVxpack({"list", "ODD.ARC"}, dir.path());
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_EQ(listed.exitCode, 1);
    for (const std::string name : unsafe) {
        EXPECT_NE(tested.output.find(name + std::string(14 - name.size(), ' ') +
                                     "unsafe file name, skipped by the extractor\n"),
                  std::string::npos)
            << tested.output;
        EXPECT_NE(listed.errors.find("member '" + name + "': unsafe file name, skipped by the extractor"),
                  std::string::npos)
            << listed.errors;
    }
    EXPECT_NE(tested.output.find("GOOD.TXT      OK\n"), std::string::npos);
}

// On a terminal the progress line moves while one large file is packed.
TEST(VxpackOutput, ProgressMovesWithinALargeFile) {
    TempDir dir;
    std::vector<uint8_t> noise(1'000'000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    writeRepeated(dir / "big.bin", noise, 12);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(slave, STDERR_FILENO);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(VELDORAX_VXPACK_PATH, "vxpack", "create", "--bare", "OUT.ARC", "--method", "9", "big.bin",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    std::string terminal;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, static_cast<size_t>(got));
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
    std::set<int> shown;
    const std::string line = "packing big.bin  ";
    for (size_t at = terminal.find(line); at != std::string::npos; at = terminal.find(line, at + 1)) {
        shown.insert(std::atoi(terminal.c_str() + at + line.size()));
    }
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [](int percent) { return percent > 0 && percent < 100; }), 1)
        << terminal;
}

// Standard input, a file or a pipe, read as a named file is.
TEST(VxpackInput, StandardInputAsTheArchive) {
    TempDir dir;
    writeFileBytes(dir / "a.txt", bytesOf("some text, some text, some text"));
    ASSERT_EQ(runVxpack({"create", "SETUP.EXE", "a.txt"}, dir.path()).exitCode, 0);
    ASSERT_EQ(runVxpack({"create", "--bare", "A.ARC", "a.txt"}, dir.path()).exitCode, 0);
    const auto file = readFileBytes(dir / "SETUP.EXE");
    const std::string bytes(file.begin(), file.end());
    const auto viaPipe = [&](const std::string& command) {
        return runProcess("/bin/sh", {"-c", command, VELDORAX_VXPACK_PATH}, dir.path());
    };

    const ProcessResult listed = runProcess(VELDORAX_VXPACK_PATH, {"list", "-"}, dir.path(), bytes);
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(listed.output.rfind("Archive: - (self-extracting", 0), 0u) << listed.output;
    EXPECT_NE(listed.output.find("A.TXT"), std::string::npos);
    const ProcessResult tested = viaPipe("cat SETUP.EXE | \"$0\" test -");
    EXPECT_EQ(tested.exitCode, 0) << tested.errors;
    EXPECT_NE(tested.output.find("1 member tested, all sound"), std::string::npos) << tested.output;

    // Attached from a pipe: copied as it is checked, dropped when unsound.
    const ProcessResult attached = viaPipe("cat A.ARC | \"$0\" attach - OUT.EXE");
    EXPECT_EQ(attached.exitCode, 0) << attached.errors;
    EXPECT_EQ(runProcess(dir / "OUT.EXE", {"-t"}, dir.path()).exitCode, 0);
    const ProcessResult cut = viaPipe("head -c 40 A.ARC | \"$0\" attach - CUT.EXE");
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.errors.find("standard input is not a sound archive"), std::string::npos) << cut.errors;
    EXPECT_FALSE(fs::exists(dir / "CUT.EXE"));
}

// Names come from the command line and the file system: nothing in them
// reaches the terminal as a control character.
TEST(VxpackOutput, NamesInMessagesCannotDriveTheTerminal) {
    TempDir dir;
    const std::string name = "esc\033[31mred";
    writeFileBytes(dir / name, bytesOf("red"));
    const ProcessResult made = runVxpack({"create", "--bare", "OUT.ARC", name, "gone\xC2\x9B" "2J"}, dir.path());
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_NE(made.errors.find("'gone\\xC2\\x9B2J'"), std::string::npos) << made.errors;
    const ProcessResult renamed = runVxpack({"create", "--bare", "OUT.ARC", name}, dir.path());
    EXPECT_EQ(renamed.exitCode, 0);
    EXPECT_NE(renamed.errors.find("renamed 'esc\\x1B[31mred' to "), std::string::npos) << renamed.errors;
    for (const ProcessResult* result : {&made, &renamed}) {
        EXPECT_EQ(result->errors.find('\033'), std::string::npos);
        EXPECT_EQ(result->errors.find("\xC2\x9B"), std::string::npos);
    }
}

TEST(VxpackInput, EndlessInputsAreTurnedAwayInBoundedMemory) {
    TempDir dir;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list", "/dev/zero"}, {"test", "/dev/zero"}, {"attach", "/dev/zero", "OUT.EXE"}}) {
        const ProcessResult result = runVxpack(arguments, dir.path());
        EXPECT_EQ(result.exitCode, 1) << arguments[0];
        EXPECT_NE(result.errors.find("'/dev/zero' is neither an archive nor a self-extracting file"),
                  std::string::npos)
            << result.errors;
        EXPECT_LT(result.peakKilobytes, 256 * 1024) << arguments[0];
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Archives are walked, not held: beyond what the tool takes to start, memory
// stays what one member needs, however many records or bytes come.
TEST(VxpackInput, ReadersHoldBoundedMemory) {
    TempDir dir;
    const long startKb = runVxpack({"--version"}, dir.path()).peakKilobytes;
    const auto expectBounded = [&](const ProcessResult& result, const char* what) {
        EXPECT_LT(result.peakKilobytes - startKb, 16 * 1024) << what;
    };

    // A stream of markers that never form a header, read once from a pipe.
    const ProcessResult markers = runProcess(
        "/bin/sh", {"-c", "tr '\\000' '\\032' < /dev/zero | head -c 32000000 | \"$0\" test -", VELDORAX_VXPACK_PATH},
        dir.path());
    EXPECT_EQ(markers.exitCode, 1);
    EXPECT_NE(markers.errors.find("standard input is neither an archive nor a self-extracting file (bad member "
                                  "header at offset 0)"),
              std::string::npos)
        << markers.errors;
    expectBounded(markers, "markers");

    // Two million empty text records.
    std::vector<uint8_t> texts;
    for (int i = 0; i < 1000; ++i) texts.insert(texts.end(), {TEXT_MARKER, 0});
    writeRepeated(dir / "TEXTS.ARC", texts, 2000);
    const ProcessResult tested = runVxpack({"test", "TEXTS.ARC"}, dir.path());
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_NE(tested.errors.find("archive ends without its end record at offset 4000000"), std::string::npos)
        << tested.errors;
    expectBounded(tested, "texts");

    // A sound archive of 10 MB, attached, then tested.
    std::vector<uint8_t> noise(100'000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    writeRepeated(dir / "big.bin", noise, 100);
    ASSERT_EQ(runVxpack({"create", "--bare", "--method", "2", "BIG.ARC", "big.bin"}, dir.path()).exitCode, 0);
    const ProcessResult attached = runVxpack({"attach", "BIG.ARC", "BIG.EXE"}, dir.path());
    EXPECT_EQ(attached.exitCode, 0) << attached.errors;
    expectBounded(attached, "attach");
    const ProcessResult again = runVxpack({"test", "BIG.EXE"}, dir.path());
    EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
    expectBounded(again, "test");
}

}  // namespace
}  // namespace vx::test
