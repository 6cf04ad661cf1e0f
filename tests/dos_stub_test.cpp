// The DOS stub in DOSBox: the core of the host stub on DOS's own services.
// Where the two hosts can do the same, the DOS console must equal the
// host stub's bytes under LC_ALL=C. Each test is one DOSBox session.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "packer/stub_config.h"
#include "tests/support/dosbox_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/sample_archives.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

// What the host stub writes for the same archive, files and answers.
std::string hostConsole(const std::vector<uint8_t>& archive, const std::vector<std::string>& arguments = {},
                        const std::string& keys = {}, const Files& present = {}) {
    TempDir dir;
    writeFiles(dir.path(), present);
    if (!fs::exists(dir / "OUT")) fs::create_directory(dir / "OUT");
    makeSelfExtractor(dir.path(), archive);
    return runSelfExtractor(dir.path(), arguments, keys).output;
}

// One DOS folder per run, holding the self-extracting file and the files
// that stand there before it.
struct DosCase {
    std::string folder;
    std::vector<uint8_t> archive;
    Files present;
};

fs::path prepare(const fs::path& drive, const DosCase& dosCase) {
    const fs::path folder = drive / dosCase.folder;
    writeFiles(folder, dosCase.present);
    writeDosSelfExtractor(folder / "VELDORAX.EXE", dosCase.archive);
    return folder;
}

TEST(DosStub, EveryCorpusArchiveExpandsAsOnTheHost) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    const std::vector<std::string> cases = corpusCases();
    ASSERT_FALSE(cases.empty());

    DosBoxSession dos(drive);
    for (size_t i = 0; i < cases.size(); ++i) {
        prepare(drive, {"CASE" + std::to_string(i), readFileBytes(corpusPath(cases[i] + "/archive.bin")), {}});
        dos.addRun("CASE" + std::to_string(i));
    }
    dos.run();

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i]);
        const fs::path folder = drive / ("CASE" + std::to_string(i));
        EXPECT_EQ(dos.errorLevel(i), 0);
        std::set<std::string> expected{"VELDORAX.EXE"};
        for (const std::string& name : manifestNames(corpusPath(cases[i] + "/MANIFEST"))) {
            expected.insert(name);
            EXPECT_EQ(readFileBytes(folder / name), readFileBytes(corpusPath("expected/" + name))) << name;
        }
        // Nothing else: no temporary file left behind.
        EXPECT_EQ(namesIn(folder), expected);
        EXPECT_EQ(dos.output(i), hostConsole(readFileBytes(corpusPath(cases[i] + "/archive.bin"))));
    }
}

// The damaged archive's text.
const char* const DAMAGED_TEXT = "Damaged on purpose.";

TEST(DosStub, DamageAnswersFolderAndOptionsAsOnTheHost) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    const Files old = {{"OLD.TXT", "old contents"}};
    // folder, archive, files present; DOS arguments, the host's, keys.
    const struct {
        DosCase dosCase;
        std::string dosArguments;
        std::vector<std::string> hostArguments;
        std::string keys;
        int errorLevel;
        std::set<std::string> after;
    } runs[] = {
        {{"DAMAGE", damagedArchive(DAMAGED_TEXT), {}}, "", {}, "", 1, {"VELDORAX.EXE", "GOOD.TXT", "LAST.TXT"}},
        {{"ANSWERN", twoFiles(), old}, "", {}, "xn", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {{"ANSWERY", twoFiles(), old}, "", {}, "y", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {{"ALWAYS", twoFiles(), old}, "  /q   /Y ", {"-q", "-y"}, "", 0, {"VELDORAX.EXE", "OLD.TXT", "B.TXT"}},
        {{"TOFOLDER", twoFiles(), {}}, "OUT", {"OUT"}, "", 0, {"VELDORAX.EXE", "OUT"}},
        {{"NOFOLDER", twoFiles(), {}}, "MISSING", {"MISSING"}, "", 0, {"VELDORAX.EXE", "MISSING"}},
        {{"LIST", damagedArchive(DAMAGED_TEXT), {}}, "/l", {"-l"}, "", 1, {"VELDORAX.EXE"}},
        {{"TEST", damagedArchive(DAMAGED_TEXT), {}}, "/t", {"-t"}, "", 1, {"VELDORAX.EXE"}},
    };
    DosBoxSession dos(drive);
    for (const auto& run : runs) {
        const fs::path folder = prepare(drive, run.dosCase);
        if (run.dosArguments == "OUT") fs::create_directory(folder / "OUT");
        dos.addRun(run.dosCase.folder, run.dosArguments, run.keys);
    }
    const size_t help = dos.addRun("LIST", "/?");
    const size_t unknown = dos.addRun("LIST", "/x");
    dos.run();

    for (size_t i = 0; i < std::size(runs); ++i) {
        const auto& run = runs[i];
        SCOPED_TRACE(run.dosCase.folder);
        const fs::path folder = drive / run.dosCase.folder;
        EXPECT_EQ(dos.output(i), hostConsole(run.dosCase.archive, run.hostArguments, run.keys, run.dosCase.present));
        EXPECT_EQ(dos.errorLevel(i), run.errorLevel);
        EXPECT_EQ(namesIn(folder), run.after);
    }
    EXPECT_EQ(textOf(drive / "DAMAGE" / "GOOD.TXT"), "good\r\n");
    EXPECT_EQ(textOf(drive / "DAMAGE" / "LAST.TXT"), "last");
    EXPECT_EQ(textOf(drive / "ANSWERN" / "OLD.TXT"), "old contents");
    EXPECT_EQ(textOf(drive / "ANSWERY" / "OLD.TXT"), "new contents");
    EXPECT_EQ(textOf(drive / "ALWAYS" / "OLD.TXT"), "new contents");
    EXPECT_EQ(namesIn(drive / "TOFOLDER" / "OUT"), (std::set<std::string>{"OLD.TXT", "B.TXT"}));
    EXPECT_EQ(namesIn(drive / "NOFOLDER" / "MISSING"), (std::set<std::string>{"OLD.TXT", "B.TXT"}));

    EXPECT_NE(dos.output(help).find("  /?         show this help\r\n"), std::string::npos) << dos.output(help);
    EXPECT_NE(dos.output(help).find("It holds 3 files.\r\n"), std::string::npos) << dos.output(help);
    EXPECT_EQ(dos.errorLevel(help), 0);
    EXPECT_EQ(dos.output(unknown), "Unknown option /x; /? lists the options.\r\n");
    EXPECT_EQ(dos.errorLevel(unknown), 1);
}

// DOS's autoexec holds about ten runs: these take a session of their own.
TEST(DosStub, TargetFoldersAndAStartBeyondTheEnd) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    DosBoxSession dos(drive);
    prepare(drive, {"PARENTS", twoFiles(), {}});
    const size_t parents = dos.addRun("PARENTS", "/Q NEW\\SUB");
    prepare(drive, {"AFILE", twoFiles(), {{"OUT", "a file"}}});
    const size_t aFile = dos.addRun("AFILE", "OUT");
    // A configuration block that puts the archive behind the end of the file.
    const fs::path beyondStub = prepare(drive, {"BEYOND", twoFiles(), {}}) / "VELDORAX.EXE";
    std::vector<uint8_t> image = readFileBytes(beyondStub);
    ASSERT_EQ(pack::patchStubConfig(image, static_cast<uint32_t>(image.size()) + 1, "VELDORAX.EXE"), "");
    writeFileBytes(beyondStub, image);
    const size_t beyond = dos.addRun("BEYOND");
    dos.run();

    EXPECT_EQ(dos.output(parents), "Created folder NEW\\SUB.\r\n");
    EXPECT_EQ(dos.errorLevel(parents), 0);
    EXPECT_EQ(namesIn(drive / "PARENTS" / "NEW" / "SUB"), (std::set<std::string>{"OLD.TXT", "B.TXT"}));
    EXPECT_EQ(dos.output(aFile), hostConsole(twoFiles(), {"OUT"}, "", {{"OUT", "a file"}}));
    EXPECT_EQ(dos.errorLevel(aFile), 1);
    EXPECT_EQ(namesIn(drive / "AFILE"), (std::set<std::string>{"VELDORAX.EXE", "OUT"}));
    EXPECT_EQ(dos.output(beyond), "This file is damaged: it ends before its archive begins.\r\n");
    EXPECT_EQ(dos.errorLevel(beyond), 1);
}

// Answers for every later file, an input that ends at the question, and
// letters that share a word: as the host's raw console, byte for byte.
TEST(DosStub, AnswersForEveryLaterFileAsOnTheHost) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    const Files both = {{"OLD.TXT", "old contents"}, {"B.TXT", "old b"}};
    const struct {
        std::string folder;
        std::string dosArguments;
        std::vector<std::string> hostArguments;
        std::string keys;
        std::string b;  // B.TXT afterwards
    } runs[] = {
        {"ANSWERA", "", {}, "xA", "b"},
        {"ANSWERS", "", {}, "s", "old b"},
        {"NOINPUT", "< \\EMPTY.TXT", {}, "", "old b"},  // keys from a file that holds none
        {"SHARED", "/y/q", {"-yq"}, "", "b"},
    };
    fs::create_directories(drive);
    writeFileBytes(drive / "EMPTY.TXT", {});
    DosBoxSession dos(drive);
    for (const auto& run : runs) {
        prepare(drive, {run.folder, twoFiles(), both});
        dos.addRun(run.folder, run.dosArguments, run.keys);
    }
    dos.run();
    for (size_t i = 0; i < std::size(runs); ++i) {
        const auto& run = runs[i];
        SCOPED_TRACE(run.folder);
        EXPECT_EQ(dos.output(i), hostConsole(twoFiles(), run.hostArguments, run.keys, both));
        EXPECT_EQ(dos.errorLevel(i), 0);
        EXPECT_EQ(textOf(drive / run.folder / "B.TXT"), run.b);
    }
}

// Devices and characters DOS refuses: the DOS stub would write to the
// device or fail to open; both stubs skip them alike, and no file or device
// gets the data.
TEST(DosStub, NamesDosCannotHoldAreSkippedAsOnTheHost) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    pack::ArchiveWriter archive;
    for (const char* name : {"A?B.TXT", "C*.TXT", "CON", "nul.txt", "Com1.DAT", "CLOCK$", "LPT9", "A+B.TXT",
                             "A;B", "A[1]", "A|B"}) {
        archive.addStored(name, bytesOf("secret"));
    }
    archive.addStored("FINE.TXT", bytesOf("fine"));
    archive.addEnd();
    const fs::path folder = prepare(drive, {"NAMES", archive.bytes(), {{"AXB.TXT", "unrelated"}}});
    DosBoxSession dos(drive);
    dos.addRun("NAMES");
    dos.run();
    EXPECT_EQ(dos.output(0), hostConsole(archive.bytes()));
    EXPECT_NE(dos.output(0).find("Unsafe file name CON skipped.\r\n"), std::string::npos) << dos.output(0);
    EXPECT_EQ(dos.output(0).find("secret"), std::string::npos);
    EXPECT_EQ(dos.errorLevel(0), 1);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"VELDORAX.EXE", "AXB.TXT", "FINE.TXT"}));
    EXPECT_EQ(textOf(folder / "AXB.TXT"), "unrelated");
}

TEST(DosStub, OpensItsOwnFileByThePathDosGivesElseByItsName) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    pack::ArchiveWriter own;
    own.addStored("OWN.TXT", bytesOf("own"));
    own.addEnd();
    pack::ArchiveWriter decoy;
    decoy.addStored("DECOY.TXT", bytesOf("decoy"));
    decoy.addEnd();
    fs::create_directories(drive / "X");
    writeDosSelfExtractor(drive / "X" / "SETUP.EXE", own.bytes());
    // A file of the configured name where the program is run from.
    prepare(drive, {"HERE", decoy.bytes(), {}});
    prepare(drive, {"DOS2", decoy.bytes(), {}});

    DosBoxSession dos(drive);
    const size_t renamed = dos.addCommand("HERE", "\\X\\SETUP.EXE");
    // DOS 2 tells no program its path: the configured name it is, here the decoy.
    const size_t dos2 = dos.addCommand("DOS2", "\\X\\SETUP.EXE", "VER SET 2 11", "VER SET 5 0");
    dos.run();

    EXPECT_EQ(dos.errorLevel(renamed), 0) << dos.output(renamed);
    EXPECT_EQ(namesIn(drive / "HERE"), (std::set<std::string>{"VELDORAX.EXE", "OWN.TXT"}));
    EXPECT_EQ(dos.errorLevel(dos2), 0) << dos.output(dos2);
    EXPECT_EQ(namesIn(drive / "DOS2"), (std::set<std::string>{"VELDORAX.EXE", "DECOY.TXT"}));
}

// KiB that DOS gives the program's own block: the segment prefix, the image
// and what the MZ header asks for behind it (data and stack).
double programBlockKib() {
    const std::vector<uint8_t> stub = readFileBytes(dosStubPath());
    const auto word = [&](size_t at) { return static_cast<unsigned>(stub[at] | stub[at + 1] << 8); };
    const unsigned fileBytes = (word(4) - 1) * 512 + (word(2) == 0 ? 512 : word(2));
    const unsigned imageBytes = fileBytes - word(8) * 16;
    return (256.0 + imageBytes + word(10) * 16.0) / 1024;
}

TEST(DosStub, TooLittleMemoryIsReported) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    prepare(drive, {"MEMORY", twoFiles(), {}});
    DosBoxSession dos(drive);
    // DOSBox's LOADFIX holds memory until -F; 632 KiB are free before it.
    // Behind the program's fixed part the state block needs 39.3 KiB, then
    // the input buffer's share of what is left at least 13.7 KiB (878
    // paragraphs): holding the first figure's worth less 8 leaves too little
    // for the state block, holding the middle of the second window enough
    // for it but not for the buffers.
    const double left = 632 - programBlockKib();
    const auto hold = [](double kib) { return "LOADFIX -" + std::to_string(static_cast<int>(kib)); };
    const size_t noState = dos.addRun("MEMORY", "", "", hold(left - 39.3 + 8), "LOADFIX -F");
    const size_t noBuffers = dos.addRun("MEMORY", "", "", hold(left - 39.3 - 13.7 / 2), "LOADFIX -F");
    dos.run();
    for (const size_t run : {noState, noBuffers}) {
        EXPECT_EQ(dos.output(run), "Insufficient Memory\r\n") << run;
        EXPECT_EQ(dos.errorLevel(run), 2) << run;
    }
    EXPECT_EQ(namesIn(drive / "MEMORY"), std::set<std::string>{"VELDORAX.EXE"});
}

}  // namespace
}  // namespace vx
