// vxpack's output run through the real extractor: every method, auto, texts,
// attach, option order, names as typed, dates.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "tests/support/archive_records.h"
#include "tests/support/host_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Text, runs (of 0x90 too, and longer than one repeat can say), noise, and
// the smallest sizes: between them they give every method something to do.
Files sampleFiles() {
    // Lines are appended until the text reaches 40000 bytes. Because i % 97 repeats, the same 97
    // lines recur, each ending in CRLF.
    std::string prose;
    for (int i = 0; prose.size() < 40000; ++i) {
        prose += "Line " + std::to_string(i % 97) + ": the quick brown fox jumps over the lazy dog.\r\n";
    }
    std::vector<uint8_t> runs;
    // 60 runs with lengths 1, 12, 23, … up to 1 + 59·11 = 650, for 19530 bytes in all. They cycle
    // through 0x00, 0x90, 'A' and 0xFF, so each of these byte values gets both short and long
    // runs.
    for (int i = 0; i < 60; ++i) {
        const uint8_t bytes[] = {0x00, 0x90, 'A', 0xFF};
        runs.insert(runs.end(), static_cast<size_t>(1 + i * 11), bytes[i % 4]);
    }
    std::vector<uint8_t> noise(20000);
    // A fixed seed makes the noise identical on every run. Taking bits from seed >> 16 avoids the
    // low bits, which repeat with a short period in this kind of generator.
    uint32_t seed = 12345;
    for (auto& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    // The names are upper-case and in alphabetical order, with the empty and one-byte files among
    // them.
    return {{"EMPTY.DAT", {}},
            {"NOISE.BIN", noise},
            {"ONE.TXT", bytesOf("x")},
            {"PROSE.TXT", bytesOf(prose)},
            {"RUNS.BIN", runs}};
}

// Creates dir first, then returns the written paths in the same order as files.
std::vector<std::string> writeFiles(const fs::path& dir, const Files& files) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        writeFileBytes(dir / name, bytes);
        paths.push_back((dir / name).string());
    }
    return paths;
}

// The parameter is the --method value exactly as typed on the command line.
class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, ExtractorRestoresEveryFile) {
    TempDir dir;
    const Files files = sampleFiles();
    // The output goes into run/, apart from the inputs in in/, so after extraction run/ holds only
    // SETUP.EXE and the members.
    std::vector<std::string> arguments = {"create", "run/SETUP.EXE", "--text", "Sample archive",
                                          "--method", GetParam()};
    for (const auto& path : writeFiles(dir / "in", files)) arguments.push_back(path);
    // The output folder must exist beforehand; the refusal test shows that a missing one is
    // refused.
    fs::create_directories(dir / "run");

    const ProcessResult packed = runVxpack(arguments, dir.path());
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    EXPECT_EQ(packed.errors, "");
    // The self-extracting output must carry the owner-execute bit for runProcess to start it
    // directly.
    EXPECT_EQ(fs::status(dir / "run/SETUP.EXE").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);

    // Run with no arguments and with run/ as the working directory, so files are extracted beside
    // it.
    const ProcessResult run = runProcess(dir / "run/SETUP.EXE", {}, dir / "run");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Sample archive"), std::string::npos) << run.output;
    EXPECT_EQ(listFiles(dir / "run", "SETUP.EXE"), files);

    const FoundRecords scan = scanFile(dir / "run/SETUP.EXE");
    EXPECT_TRUE(scan.end.clean());
    // Text records carry no member method, so they are skipped. With auto, only the promise that
    // no member grows is checked. With a numbered method, every member must use exactly that
    // method.
    for (const auto& record : scan.records) {
        if (record.isText) continue;
        if (std::string(GetParam()) == "auto") {
            EXPECT_LE(record.header.packedSize, record.header.originalSize) << record.header.name;
        } else {
            EXPECT_EQ(record.header.method, std::stoi(GetParam())) << record.header.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, ::testing::Values("2", "3", "8", "9", "10", "auto"));

// Noise packs smaller with narrow codes, which only the best effort tries.
TEST(VxpackCreate, BestEffortTriesNarrowerMethod8Widths) {
    TempDir dir;
    // Index 1 of sampleFiles is NOISE.BIN.
    const Files files = {sampleFiles()[1]};
    fs::create_directories(dir / "run");
    for (const bool best : {false, true}) {
        std::vector<std::string> arguments = {"create", "run/SETUP.EXE", "--method", "8"};
        // Inserted right after "create", so --best comes before the output name.
        if (best) arguments.insert(arguments.begin() + 1, "--best");
        for (const auto& path : writeFiles(dir / "in", files)) arguments.push_back(path);
        const ProcessResult packed = runVxpack(arguments, dir.path());
        ASSERT_EQ(packed.exitCode, 0) << packed.errors;

        const std::vector<uint8_t> archive = readFileBytes(dir / "run/SETUP.EXE");
        const FoundRecords scan = scanFile(dir / "run/SETUP.EXE");
        ASSERT_EQ(scan.records.size(), 1u);
        // The byte directly after the member header: with --method 8 alone it must be 13, while
        // --best must choose a value below 13.
        const uint8_t width = archive.at(scan.records[0].offset + MEMBER_HEADER_SIZE);
        if (best) {
            EXPECT_LT(width, 13);
        } else {
            EXPECT_EQ(width, 13);
        }
        // The second pass extracts into run/, where the first pass already left NOISE.BIN.
        const ProcessResult run = runProcess(dir / "run/SETUP.EXE", {"-y"}, dir / "run");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(listFiles(dir / "run", "SETUP.EXE"), files);
    }
}

TEST(VxpackCreate, MethodsAndTextsApplyInCommandLineOrder) {
    TempDir dir;
    writeFiles(dir.path(), {{"a.txt", bytesOf("aaaaaaaaaaaa")}, {"b.txt", bytesOf("bb")},
                            {"c.txt", bytesOf("cccc")}});
    // The options mix both "--method 3" and "--method=2" forms, and --bare appears after other
    // options. Each --method or --text affects only what follows it, giving five records: text
    // "first", A.TXT by method 3, B.TXT by method 2, text "last", then C.TXT by method 9.
    const ProcessResult packed =
        runVxpack({"create", "--method", "3", "--text", "first", "--bare", "OUT.ARC", "a.txt",
                "--method=2", "b.txt", "--text=last", "--method", "9", "c.txt"},
               dir.path());
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;

    const std::vector<uint8_t> archive = readFileBytes(dir / "OUT.ARC");
    ASSERT_FALSE(archive.empty());
    // The first record is the text "first", so its marker is the archive's first byte.
    EXPECT_EQ(archive[0], TEXT_MARKER) << "a bare archive starts with its first record";
    // Unlike the self-extracting output, a bare archive gets no owner-execute bit.
    EXPECT_EQ(fs::status(dir / "OUT.ARC").permissions() & fs::perms::owner_exec, fs::perms::none);
    const FoundRecords scan = scanFile(dir / "OUT.ARC");
    ASSERT_TRUE(scan.end.clean());
    ASSERT_EQ(scan.records.size(), 5u);
    EXPECT_EQ(scan.records[0].text, "first");
    // "a.txt" as typed is stored upper-cased.
    EXPECT_STREQ(scan.records[1].header.name, "A.TXT");
    EXPECT_EQ(scan.records[1].header.method, METHOD_RUN_LENGTH);
    EXPECT_EQ(scan.records[2].header.method, METHOD_STORED);
    EXPECT_EQ(scan.records[3].text, "last");
    EXPECT_STREQ(scan.records[4].header.name, "C.TXT");
    EXPECT_EQ(scan.records[4].header.method, METHOD_LZW);
}

TEST(VxpackCreate, AnEarlierOutputAmongTheInputsIsLeftOut) {
    TempDir dir;
    writeFiles(dir.path(), {{"a.txt", bytesOf("a")}});
    ASSERT_EQ(runVxpack({"create", "--bare", "OUT.ARC", "a.txt"}, dir.path()).exitCode, 0);
    // Naming the existing output again among the inputs only draws a warning with status 0, unlike
    // the refused "same input twice" case, and the archive holds A.TXT alone.
    const ProcessResult again = runVxpack({"create", "--bare", "OUT.ARC", "./OUT.ARC", "a.txt"}, dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_NE(again.errors.find("skipping './OUT.ARC'"), std::string::npos) << again.errors;
    const FoundRecords scan = scanFile(dir / "OUT.ARC");
    ASSERT_EQ(scan.records.size(), 1u);
    EXPECT_STREQ(scan.records[0].header.name, "A.TXT");
}

// The extractor opens itself by the name in its configuration block, so a
// file written under any other name than the one patched in finds nothing.
TEST(VxpackAttach, ArchiveOrSelfExtractorBehindAFreshStubUnderTheNameTyped) {
    TempDir dir;
    // 3000 bytes of 0x90, the value the runs sample also includes.
    const Files files = {{"A.TXT", bytesOf("attached text\r\n")},
                         {"B.BIN", std::vector<uint8_t>(3000, 0x90)}};
    std::vector<std::string> arguments = {"create", "--bare", "PLAIN.ARC"};
    for (const auto& path : writeFiles(dir / "in", files)) arguments.push_back(path);
    ASSERT_EQ(runVxpack(arguments, dir.path()).exitCode, 0);

    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    // The first attach puts the bare archive behind a stub; the second takes it back out of that
    // self-extractor and puts it behind another, each under a lower- or mixed-case name.
    const ProcessResult attached = runVxpack({"attach", "PLAIN.ARC", "one/setup.exe"}, dir.path());
    ASSERT_EQ(attached.exitCode, 0) << attached.errors;
    const ProcessResult again = runVxpack({"attach", "one/setup.exe", "two/Again.Exe"}, dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.errors;

    // Each output runs with its own folder as the working directory, and listFiles leaves its own
    // name out.
    for (const auto& [folder, name] : {std::pair{"one", "setup.exe"}, std::pair{"two", "Again.Exe"}}) {
        const ProcessResult run = runProcess(dir / folder / name, {}, dir / folder);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(listFiles(dir / folder, name), files) << folder;
    }
    // Moving the archive to the fresh stub keeps it byte for byte.
    const std::vector<uint8_t> plain = readFileBytes(dir / "PLAIN.ARC");
    const std::vector<uint8_t> moved = readFileBytes(dir / "two/Again.Exe");
    ASSERT_GE(moved.size(), plain.size());
    // The bare archive must be exactly the tail of the twice-attached file.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), moved.end() - static_cast<ptrdiff_t>(plain.size())));
}

// DOS keeps even seconds and the years 1980 to 2107.
TEST(VxpackCreate, MembersKeepTheirFilesModificationTimes) {
    struct Case {
        const char* name;
        std::tm given;
        std::tm expected;
    };
    // Fields run sec, min, hour, mday, mon, year. ODD.TXT is 1 February 2001 03:04:07 and comes
    // back at :06. OLD.TXT is 1 June 1975 12:00 and comes back as 1 January 1980 00:00. tm_isdst
    // of -1 lets mktime decide daylight saving.
    const Case cases[] = {
        {"ODD.TXT", {7, 5, 4, 3, 1, 101, 0, 0, -1, 0, nullptr}, {6, 5, 4, 3, 1, 101, 0, 0, -1, 0, nullptr}},
        {"OLD.TXT", {0, 0, 12, 1, 5, 75, 0, 0, -1, 0, nullptr}, {0, 0, 0, 1, 0, 80, 0, 0, -1, 0, nullptr}},
    };
    TempDir dir;
    fs::create_directories(dir / "run");
    std::vector<std::string> arguments = {"create", "run/SETUP.EXE", "--method", "2"};
    for (const Case& c : cases) {
        writeFileBytes(dir / c.name, bytesOf(c.name));
        // Copied because mktime takes a non-const pointer and may normalise the struct it is
        // given.
        std::tm given = c.given;
        // Access and modification time are both set to the given moment.
        const timespec times[2] = {{std::mktime(&given), 0}, {std::mktime(&given), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
        arguments.push_back(c.name);
    }
    ASSERT_EQ(runVxpack(arguments, dir.path()).exitCode, 0);
    ASSERT_EQ(runProcess(dir / "run/SETUP.EXE", {}, dir / "run").exitCode, 0);

    for (const Case& c : cases) {
        struct stat info {};
        ASSERT_EQ(stat((dir / "run" / c.name).c_str(), &info), 0) << c.name;
        std::tm local{};
        // localtime_r uses the same local time zone that mktime used, so the fields compare one to
        // one with the expected ones.
        localtime_r(&info.st_mtime, &local);
        EXPECT_EQ(local.tm_year, c.expected.tm_year) << c.name;
        EXPECT_EQ(local.tm_mon, c.expected.tm_mon) << c.name;
        EXPECT_EQ(local.tm_mday, c.expected.tm_mday) << c.name;
        EXPECT_EQ(local.tm_hour, c.expected.tm_hour) << c.name;
        EXPECT_EQ(local.tm_min, c.expected.tm_min) << c.name;
        EXPECT_EQ(local.tm_sec, c.expected.tm_sec) << c.name;
    }
}

}  // namespace
}  // namespace vx::test
