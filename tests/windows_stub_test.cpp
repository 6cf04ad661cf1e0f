// The Windows stub under Wine: the core of the host stub over Win32. To a
// pipe it writes what the host stub writes to one under a UTF-8 locale (or,
// with --raw, the DOS bytes); every check reads the Windows program's own
// output, so a run that never reached it cannot pass.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tests/support/process_runner.h"
#include "tests/support/sample_archives.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_runner.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

// What the host stub writes for the same archive, files, arguments and
// answers: by default to a pipe under a UTF-8 locale, which the Windows stub
// writes to a pipe too; with --raw the DOS bytes.
ProcessResult hostConsole(const std::vector<uint8_t>& archive, const std::vector<std::string>& arguments = {},
                          const std::string& keys = {}, const Files& present = {}) {
    TempDir dir;
    writeFiles(dir.path(), present);
    fs::create_directory(dir / "OUT");
    const fs::path stub = makeSelfExtractor(dir.path(), archive);
    return runProcess(stub, arguments, dir.path(), keys, {"LC_ALL=C.UTF-8", "TZ=UTC"});
}

// Both streams as the host stub writes them.
void expectSameConsole(const ProcessResult& windows, const ProcessResult& host) {
    EXPECT_EQ(windows.output, host.output);
    EXPECT_EQ(windows.errors, host.errors);
}

// The Windows stub with archive as folder/name, run from folder.
ProcessResult runWindows(const fs::path& folder, const std::vector<uint8_t>& archive,
                         const std::vector<std::string>& arguments = {}, const std::string& keys = {},
                         const std::string& name = "VELDORAX.EXE") {
    fs::create_directories(folder);
    writeWindowsSelfExtractor(folder / name, archive);
    return runUnderWine(folder / name, arguments, folder, keys);
}

TEST(WindowsStub, EveryCorpusArchiveExpandsAsOnTheHost) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    size_t cases = 0;
    for (const auto& entry : fs::directory_iterator(corpusPath(""))) {
        if (!fs::exists(entry.path() / "archive.bin")) continue;
        ++cases;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::vector<uint8_t> archive = readFileBytes(entry.path() / "archive.bin");
        const fs::path folder = root / name;
        const ProcessResult run = runWindows(folder, archive);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        std::set<std::string> expected{"VELDORAX.EXE"};
        for (const std::string& member : manifestNames(entry.path() / "MANIFEST")) {
            expected.insert(member);
            EXPECT_EQ(readFileBytes(folder / member), readFileBytes(corpusPath("expected/" + member))) << member;
        }
        // Nothing else: no temporary file left behind.
        EXPECT_EQ(namesIn(folder), expected);
        expectSameConsole(run, hostConsole(archive));
    }
    EXPECT_GT(cases, 0u);
}

// The damaged archive's text.
const char* const DAMAGED_TEXT = "Damaged on purpose: \x1B[2J \xC9\xCD\xBB";

TEST(WindowsStub, DamageAnswersFolderAndOptionsAsOnTheHost) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    const Files old = {{"OLD.TXT", "old contents"}};
    const struct {
        std::string folder;
        std::vector<uint8_t> archive;
        Files present;
        std::vector<std::string> windowsArguments;
        std::vector<std::string> hostArguments;
        std::string keys;
        int exitCode;
        std::set<std::string> after;
    } runs[] = {
        {"DAMAGE", damagedArchive(DAMAGED_TEXT), {}, {}, {}, "", 1, {"VELDORAX.EXE", "GOOD.TXT", "LAST.TXT"}},
        {"ANSWERN", twoFiles(), old, {}, {}, "xn", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {"ANSWERY", twoFiles(), old, {}, {}, "y", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        // No answer to give: the input ends, and that is N.
        {"NOANSWER", twoFiles(), old, {}, {}, "", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {"ALWAYS", twoFiles(), old, {"-q", "/Y"}, {"-q", "-y"}, "", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {"NEVER", twoFiles(), old, {"/n"}, {"-n"}, "", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {"TOFOLDER", twoFiles(), {}, {"OUT"}, {"OUT"}, "", 0, {"VELDORAX.EXE", "OUT"}},
        // A folder that is not there is made, with the folders above it.
        {"NOFOLDER", twoFiles(), {}, {"MISSING/DEEPER"}, {"MISSING/DEEPER"}, "", 0, {"VELDORAX.EXE", "MISSING"}},
        {"LIST", damagedArchive(DAMAGED_TEXT), {}, {"/l"}, {"-l"}, "", 1, {"VELDORAX.EXE"}},
        {"TEST", damagedArchive(DAMAGED_TEXT), {}, {"-T"}, {"-t"}, "", 1, {"VELDORAX.EXE"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.folder);
        const fs::path folder = root / run.folder;
        writeFiles(folder, run.present);
        if (run.windowsArguments == std::vector<std::string>{"OUT"}) fs::create_directory(folder / "OUT");
        const ProcessResult windows = runWindows(folder, run.archive, run.windowsArguments, run.keys);
        expectSameConsole(windows, hostConsole(run.archive, run.hostArguments, run.keys, run.present));
        EXPECT_EQ(windows.exitCode, run.exitCode);
        EXPECT_EQ(namesIn(folder), run.after);
    }
    EXPECT_EQ(textOf(root / "DAMAGE" / "GOOD.TXT"), "good\r\n");
    EXPECT_EQ(textOf(root / "DAMAGE" / "LAST.TXT"), "last");
    EXPECT_EQ(textOf(root / "ANSWERN" / "OLD.TXT"), "old contents");
    EXPECT_EQ(textOf(root / "ANSWERY" / "OLD.TXT"), "new contents");
    EXPECT_EQ(textOf(root / "NOANSWER" / "OLD.TXT"), "old contents");
    EXPECT_EQ(textOf(root / "ALWAYS" / "OLD.TXT"), "new contents");
    EXPECT_EQ(textOf(root / "NEVER" / "OLD.TXT"), "old contents");
    EXPECT_EQ(namesIn(root / "TOFOLDER" / "OUT"), (std::set<std::string>{"OLD.TXT", "B.TXT"}));
    EXPECT_EQ(namesIn(root / "NOFOLDER" / "MISSING" / "DEEPER"), (std::set<std::string>{"OLD.TXT", "B.TXT"}));
}

TEST(WindowsStub, HelpUnknownOptionsAndRawBytes) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    const fs::path folder = root / "HELP";
    const ProcessResult help = runWindows(folder, damagedArchive(DAMAGED_TEXT), {"/?"});
    EXPECT_NE(help.output.find("  /?         show this help\n"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("It holds 3 files.\n"), std::string::npos) << help.output;
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(runUnderWine(folder / "VELDORAX.EXE", {"--help"}, folder).output, help.output);

    const ProcessResult unknown = runUnderWine(folder / "VELDORAX.EXE", {"-x"}, folder);
    EXPECT_EQ(unknown.errors, "Unknown option /x; /? lists the options.\n");
    EXPECT_EQ(unknown.exitCode, 1);

    // The DOS bytes unchanged, the text's escape and frame included.
    const ProcessResult raw = runUnderWine(folder / "VELDORAX.EXE", {"--raw", "/l"}, folder);
    EXPECT_EQ(raw.output, hostConsole(damagedArchive(DAMAGED_TEXT), {"--raw", "-l"}).output);
    EXPECT_NE(raw.output.find("\x1B[2J \xC9\xCD\xBB"), std::string::npos);
    EXPECT_EQ(raw.exitCode, 1);

    // A folder whose name begins like an option, behind the options' end.
    fs::create_directory(folder / "-dash");
    const ProcessResult dash = runUnderWine(folder / "VELDORAX.EXE", {"-q", "--", "-dash"}, folder);
    EXPECT_EQ(dash.exitCode, 1) << dash.output;  // the damaged member
    EXPECT_EQ(namesIn(folder / "-dash"), (std::set<std::string>{"GOOD.TXT", "LAST.TXT"}));
}

TEST(WindowsStub, NamesWindowsCannotHoldAreSkippedAsUnsafe) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    pack::ArchiveWriter archive;
    // (Blanks, control characters and bytes above 7Fh in a name make its
    // header a damaged one, on every host.)
    const std::vector<std::string> refused = {"CON",   "aux.txt", "COM1.BIN", "LPT9", "CONOUT$", "A.",
                                              "X<Y",   "P|Q.TXT", "Q?.TXT",   "S*.TXT", "T\"U"};
    for (const std::string& name : refused) archive.addStored(name, bytesOf("x"));
    // Close to a device name, yet none.
    for (const char* name : {"CONS.TXT", "COM10", "LPT0", "NULL"}) archive.addStored(name, bytesOf("ok"));
    archive.addEnd();
    const fs::path folder = root / "NAMES";
    const ProcessResult run = runWindows(folder, archive.bytes(), {"/q"});
    std::string expected;
    for (const std::string& name : refused) expected += "Unsafe file name " + name + " skipped.\n";
    EXPECT_EQ(run.errors, expected);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"VELDORAX.EXE", "CONS.TXT", "COM10", "LPT0", "NULL"}));
}

TEST(WindowsStub, FindsItsOwnFileUnderAnyNameFromAnyFolder) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    pack::ArchiveWriter own;
    own.addStored("OWN.TXT", bytesOf("own"));
    own.addEnd();
    pack::ArchiveWriter decoy;
    decoy.addStored("DECOY.TXT", bytesOf("decoy"));
    decoy.addEnd();
    // A file of the configured name where the program is run from.
    fs::create_directories(root / "HERE");
    writeWindowsSelfExtractor(root / "HERE" / "VELDORAX.EXE", decoy.bytes());
    for (const std::string name : {"My Setup.exe", "Установка.exe", "Café.exe"}) {
        SCOPED_TRACE(name);
        const fs::path elsewhere = root / "Программы" / name;
        fs::create_directories(elsewhere.parent_path());
        writeWindowsSelfExtractor(elsewhere, own.bytes());
        const ProcessResult run = runUnderWine(elsewhere, {"/q"}, root / "HERE");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(namesIn(root / "HERE"), (std::set<std::string>{"VELDORAX.EXE", "OWN.TXT"}));
        fs::remove(root / "HERE" / "OWN.TXT");
    }
}

TEST(WindowsStub, FilesGetTheirStoredDateAndTime) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    pack::ArchiveWriter archive;
    // 1994-06-15 13:45:30 and 2107-12-31 23:59:58, local time.
    auto header = [](const char* name, uint16_t date, uint16_t time) {
        const auto data = bytesOf("dated");
        return pack::makeMemberHeader(name, METHOD_STORED, data, data, date, time);
    };
    const uint16_t summerDate = (14 << 9) | (6 << 5) | 15;
    const uint16_t summerTime = (13 << 11) | (45 << 5) | 15;
    const uint16_t lastDate = (127 << 9) | (12 << 5) | 31;
    const uint16_t lastTime = (23 << 11) | (59 << 5) | 29;
    archive.addMember(header("SUMMER.TXT", summerDate, summerTime), bytesOf("dated"));
    archive.addMember(header("LAST.TXT", lastDate, lastTime), bytesOf("dated"));
    archive.addEnd();
    for (const std::string zone : {"TZ=UTC", "TZ=Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        const fs::path folder = root / zone.substr(3);
        fs::create_directories(folder);
        writeWindowsSelfExtractor(folder / "VELDORAX.EXE", archive.bytes());
        const ProcessResult run = runUnderWine(folder / "VELDORAX.EXE", {"/q"}, folder, {}, {zone});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The host stub's files, in the same zone, carry the same instant.
        TempDir host;
        const fs::path stub = makeSelfExtractor(host.path(), archive.bytes());
        ASSERT_EQ(runProcess(stub, {"-q"}, host.path(), {}, {zone}).exitCode, 0);
        for (const char* name : {"SUMMER.TXT", "LAST.TXT"}) {
            struct stat windows {};
            struct stat onHost {};
            ASSERT_EQ(stat((folder / name).c_str(), &windows), 0);
            ASSERT_EQ(stat((host / name).c_str(), &onHost), 0);
            EXPECT_EQ(windows.st_mtime, onHost.st_mtime) << name;
        }
    }
}

TEST(WindowsStub, AFileThatCannotBeReplacedIsKeptAndCounts) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    const fs::path folder = root / "KEEP";
    writeFiles(folder, {{"OLD.TXT", "old contents"}});
    fs::permissions(folder / "OLD.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ProcessResult run = runWindows(folder, twoFiles(), {"/y", "/q"});
    EXPECT_EQ(run.errors, "Could not open OLD.TXT\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(textOf(folder / "OLD.TXT"), "old contents");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"VELDORAX.EXE", "OLD.TXT", "B.TXT"}));
}

TEST(WindowsStub, CtrlCRemovesTheTemporaryFileAndEndsAsSigintWould) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    // Enough bars to fill a console pipe that nobody reads: the stub stops
    // in the middle of a member, its temporary file open.
    pack::ArchiveWriter archive;
    for (int i = 0; i < 1500; ++i) archive.addStored("F" + std::to_string(i) + ".TXT", bytesOf(std::to_string(i)));
    archive.addEnd();
    const fs::path folder = root / "STOPPED";
    fs::create_directories(folder);
    writeWindowsSelfExtractor(folder / "VELDORAX.EXE", archive.bytes());
    bool temporarySeen = false;
    // Wine hands SIGINT to the program as Ctrl-C.
    const ProcessResult run = runStoppedUnderWine(folder / "VELDORAX.EXE", folder, SIGINT, &temporarySeen);
    EXPECT_TRUE(temporarySeen);
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_EQ(run.output.rfind("Expanding F0.TXT ", 0), 0u);
    for (const std::string& name : namesIn(folder)) {
        EXPECT_NE(name.rfind(".vx", 0), 0u) << name;
        if (name == "VELDORAX.EXE") continue;
        EXPECT_EQ(textOf(folder / name), name.substr(1, name.size() - 5)) << name;
    }
}

TEST(WindowsStub, AFullDiskEndsWithSevenAndCostsNoFile) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    const fs::path folder = root / "FULL";
    writeFiles(folder, {{"BIG.BIN", "the old contents"}});
    std::string big(256 * 1024, 'x');
    pack::ArchiveWriter archive;
    archive.addStored("BIG.BIN", bytesOf(big));
    archive.addStored("NEXT.TXT", bytesOf("next"));
    archive.addEnd();
    writeWindowsSelfExtractor(folder / "VELDORAX.EXE", archive.bytes());
    // Files end at 128 KiB: the write past it fails as on a full disk
    // (Wine names the failure less exactly than a full disk's).
    const ProcessResult run = runUnderWineWithFileSizeLimit(folder / "VELDORAX.EXE", {"/y", "/q"}, folder, 128);
    EXPECT_EQ(run.exitCode, 7) << run.errors;
    EXPECT_EQ(run.errors.rfind("BIG.BIN: Disk", 0), 0u) << run.errors;
    EXPECT_EQ(textOf(folder / "BIG.BIN"), "the old contents");
    // The walk stops at a disk error: nothing more is written.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"VELDORAX.EXE", "BIG.BIN"}));
}

}  // namespace
}  // namespace vx
