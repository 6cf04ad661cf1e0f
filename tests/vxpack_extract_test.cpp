// vxpack extract: the archives of every layout that list reads expanded on
// Linux through the extractor's core, damage met exactly as the Linux stub
// meets it, and what vxpack refuses before the core runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_writer.h"
#include "packer/stub_config.h"
#include "tests/support/dosbox_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/sample_archives.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_runner.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Every file under folder, by its path there, with its contents.
std::map<std::string, std::vector<uint8_t>> filesIn(const fs::path& folder) {
    // Keys are paths relative to folder, so two output folders compare equal only when they hold
    // the same files with the same bytes. Folders and other non-regular entries are left out.
    std::map<std::string, std::vector<uint8_t>> files;
    // A folder that was never made gives an empty map, so two runs that both wrote nothing compare
    // equal.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readFileBytes(entry.path());
    }
    return files;
}

// Each corpus subfolder that holds a MANIFEST is one case. Its archive.bin is extracted into out,
// and each listed member must match the file of that name under expected.
TEST(VxpackExtract, CorpusArchivesExpandByteForByte) {
    size_t cases = 0;
    for (const auto& entry : fs::directory_iterator(corpusPath(""))) {
        if (!fs::exists(entry.path() / "MANIFEST")) continue;
        ++cases;
        const std::string name = entry.path().filename().string();
        TempDir dir;
        const ProcessResult run = runVxpack({"extract", (entry.path() / "archive.bin").string(), "out"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << name << ":\n" << run.output << run.errors;
        const auto names = manifestNames(entry.path() / "MANIFEST");
        ASSERT_FALSE(names.empty()) << name;
        // The count catches extra files that the manifest does not name, which the per-member loop
        // alone would miss.
        EXPECT_EQ(filesIn(dir / "out").size(), names.size()) << name;
        for (const std::string& member : names) {
            EXPECT_EQ(readFileBytes(dir / "out" / member), readFileBytes(corpusPath("expected/" + member)))
                << name << " " << member;
        }
    }
    // Fails if the corpus held no cases, where the loop would otherwise pass without checking
    // anything.
    EXPECT_GT(cases, 0u);
}

// What a layout needs built, and why it is missing here; empty when present.
std::string missingStubs(bool dos, bool windows) {
    // An empty path counts as missing, just like a path that does not exist. DOS is checked first,
    // so a layout needing both stubs reports only the DOS one.
    if (dos && (dosStubPath().empty() || !fs::exists(dosStubPath()))) return "the DOS stub is not built here";
    if (windows && (windowsStubPath().empty() || !fs::exists(windowsStubPath()))) {
        return "the Windows stub is not built here";
    }
    return {};
}

// Each layout vxpack makes, expanded on Linux, options before or after FILE
// and the folder; FILE may lie under a path longer than any DOS path.
TEST(VxpackExtract, EveryLayoutExpandsOnLinux) {
    // The extractWords use both "extract" and "x", combined flags such as -yq, and a folder with a
    // trailing slash, so each layout also covers a different way of writing the command.
    struct Layout {
        const char* what;
        std::vector<std::string> createOptions;
        bool dos, windows;
        std::vector<std::string> extractWords;  // FILE stands at @
    };
    const Layout layouts[] = {
        {"Linux", {}, false, false, {"extract", "@", "-yq", "out"}},
        {"DOS", {"--dos"}, true, false, {"x", "-q", "@", "out"}},
        {"Windows", {"--windows"}, false, true, {"extract", "-y", "@", "out/"}},
        {"DOS and Windows", {"--dos", "--windows"}, true, true, {"x", "@", "out"}},
    };
    for (const Layout& layout : layouts) {
        TempDir dir;
        const std::string missing = missingStubs(layout.dos, layout.windows);
        if (!missing.empty()) {
            // A missing stub skips the layout silently unless either variable is set. Either
            // variable turns every missing stub into a failure, not only its own.
            if (std::getenv("VELDORAX_REQUIRE_DOS") != nullptr || std::getenv("VELDORAX_REQUIRE_WINDOWS") != nullptr) {
                ADD_FAILURE() << layout.what << ": " << missing;
            }
            continue;
        }
        // Three 60-character folders give FILE a path of over 180 characters.
        const fs::path deep = dir / std::string(60, 'd') / std::string(60, 'e') / std::string(60, 'f');
        fs::create_directories(deep);
        fs::copy_file(corpusPath("expected/PROSE.TXT"), dir / "PROSE.TXT");
        fs::copy_file(corpusPath("expected/RUNS.BIN"), dir / "RUNS.BIN");
        std::vector<std::string> create{"create"};
        create.insert(create.end(), layout.createOptions.begin(), layout.createOptions.end());
        const fs::path file = deep / "SETUP.EXE";
        for (const char* word : {"--text", "Hello", "PROSE.TXT", "RUNS.BIN"}) create.push_back(word);
        // FILE goes right after the layout's options. For "DOS and Windows", 1 + 2 = 3 places it
        // after "--windows" and before "--text".
        create.insert(create.begin() + 1 + static_cast<long>(layout.createOptions.size()), file.string());
        const ProcessResult created = runVxpack(create, dir.path());
        ASSERT_EQ(created.exitCode, 0) << layout.what << ": " << created.errors;

        std::vector<std::string> words = layout.extractWords;
        for (std::string& word : words) {
            if (word == "@") word = file.string();
        }
        const ProcessResult run = runVxpack(words, dir.path());
        EXPECT_EQ(run.exitCode, 0) << layout.what << ":\n" << run.output << run.errors;
        // The --text banner must reach standard output, and exactly two files in out mean nothing
        // besides the two members is left there.
        EXPECT_NE(run.output.find("Hello\n"), std::string::npos) << layout.what << ":\n" << run.output;
        EXPECT_EQ(readFileBytes(dir / "out" / "PROSE.TXT"), readFileBytes(dir / "PROSE.TXT")) << layout.what;
        EXPECT_EQ(readFileBytes(dir / "out" / "RUNS.BIN"), readFileBytes(dir / "RUNS.BIN")) << layout.what;
        EXPECT_EQ(filesIn(dir / "out").size(), 2u) << layout.what;
    }
}

// The same file run as the Linux stub and through vxpack extract, each in a
// folder of its own: the same console, exit code and files.
TEST(VxpackExtract, DamageMeetsTheSameResultsAsTheLinuxStub) {
    const auto good = bytesOf("good contents\n");
    // The words are the stub's own arguments. For vxpack they follow "extract SETUP.EXE". When
    // archiveBeyondEnd is set, the stub's config is patched after it is built.
    struct Case {
        const char* what;
        std::vector<uint8_t> archive;
        std::vector<std::string> words;
        bool archiveBeyondEnd = false;
    };
    std::vector<Case> cases;
    cases.push_back({"text, CRC failure, bytes that are no record", damagedArchive("Damaged inside"), {"out"}});
    cases.push_back({"the same, tested", damagedArchive("Damaged inside"), {"-t"}});
    {
        pack::ArchiveWriter writer;
        writer.addStored("A.TXT", good);
        writer.addStored("LONG.TXT", std::vector<uint8_t>(300, 'x'));
        std::vector<uint8_t> cut = writer.bytes();
        // Removing 100 of LONG.TXT's 300 data bytes cuts inside that member. No end record was
        // ever added.
        cut.resize(cut.size() - 100);
        cases.push_back({"cut inside the last member", cut, {"out", "-q"}});
    }
    {
        pack::ArchiveWriter writer;
        writer.addStored("A.TXT", good);
        cases.push_back({"no end record", writer.bytes(), {"out"}});
    }
    {
        pack::ArchiveWriter writer;
        writer.addStored("A.TXT", good);
        // ODD.DAT uses method 4. WIDE.DAT's data begins with 0x0E, the code width 14 named in the
        // case. CON is a device name, and Z.TXT follows all three.
        writer.addMember(pack::makeMemberHeader("ODD.DAT", 4, good, good, 0, 0), good);
        writer.addMember(pack::makeMemberHeader("WIDE.DAT", METHOD_LZW_RLE, good, bytesOf("\x0E" "AB"), 0, 0),
                         bytesOf("\x0E" "AB"));
        writer.addStored("CON", good);
        writer.addStored("Z.TXT", good);
        writer.addEnd();
        cases.push_back({"unsupported method, code width 14, a device name", writer.bytes(), {"out"}});
    }
    {
        pack::ArchiveWriter writer;
        writer.addStored("A.TXT", good);
        writer.addEnd();
        cases.push_back({"archive placed beyond the file's end", writer.bytes(), {"out"}, true});
    }

    for (const Case& c : cases) {
        TempDir stubDir;
        TempDir packDir;
        const fs::path stub = makeSelfExtractor(stubDir.path(), c.archive, "SETUP.EXE");
        if (c.archiveBeyondEnd) {
            std::vector<uint8_t> image = readFileBytes(stub);
            // Points the stub's config at an offset 100 bytes past the file's end. An empty string
            // from patchStubConfig is what this test requires.
            ASSERT_EQ(pack::patchStubConfig(image, static_cast<uint32_t>(image.size() + 100), "SETUP.EXE"), "");
            writeFileBytes(stub, image);
        }
        // The copy is taken after patching, so both runs see the same bytes. Each runs in its own
        // folder so their out folders can be compared.
        fs::copy_file(stub, packDir / "SETUP.EXE");
        const ProcessResult byStub = runProcess(stub, c.words, stubDir.path());
        std::vector<std::string> words{"extract", "SETUP.EXE"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ProcessResult byVxpack = runVxpack(words, packDir.path());

        EXPECT_EQ(byVxpack.output, byStub.output) << c.what;
        EXPECT_EQ(byVxpack.errors, byStub.errors) << c.what;
        EXPECT_EQ(byVxpack.exitCode, byStub.exitCode) << c.what;
        // Every case must also fail with exit code 1, so the two tools cannot match by both
        // wrongly succeeding.
        EXPECT_EQ(byStub.exitCode, 1) << c.what << ":\n" << byStub.output << byStub.errors;
        EXPECT_EQ(filesIn(packDir / "out"), filesIn(stubDir / "out")) << c.what;
    }
}

// The questions read standard input, as the stub's do, and a file is
// replaced only after its Y.
TEST(VxpackExtract, AsksBeforeReplacingAndTakesTheAnswerFromStandardInput) {
    TempDir dir;
    writeFileBytes(dir / "ARCHIVE.ARC", twoFiles());
    fs::create_directory(dir / "out");
    writeFileBytes(dir / "out" / "OLD.TXT", bytesOf("old contents"));

    // The last argument is standard input. "n" keeps OLD.TXT, while B.TXT does not exist yet and
    // must be written anyway.
    const ProcessResult kept = runVxpack({"x", "ARCHIVE.ARC", "out"}, dir.path(), "n");
    EXPECT_EQ(kept.exitCode, 0) << kept.errors;
    EXPECT_NE(kept.errors.find("OLD.TXT exists."), std::string::npos) << kept.errors;
    EXPECT_EQ(readFileBytes(dir / "out" / "OLD.TXT"), bytesOf("old contents"));
    EXPECT_EQ(readFileBytes(dir / "out" / "B.TXT"), bytesOf("b"));

    // Now both files exist. The test expects the first answer, y, to go to OLD.TXT, so OLD.TXT
    // must hold the new contents afterwards.
    const ProcessResult replaced = runVxpack({"x", "ARCHIVE.ARC", "out"}, dir.path(), "yn");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_EQ(readFileBytes(dir / "out" / "OLD.TXT"), bytesOf("new contents"));
}

// A signal mid-member removes the temporary file, as in the stub: vxpack
// stands in for the stub under its name (a script that execs it, so the
// signal reaches vxpack itself), on a console nobody reads.
TEST(VxpackExtract, ASignalMidMemberRemovesTheTemporaryFile) {
    pack::ArchiveWriter archive;
    // The 3000 members make the run long enough for the signal to land mid-member.
    for (int i = 0; i < 3000; ++i) archive.addStored("F" + std::to_string(i), bytesOf("x"));
    archive.addEnd();
    for (const int number : {SIGTERM, SIGINT}) {
        TempDir dir;
        writeFileBytes(dir / "ARCHIVE.ARC", archive.bytes());
        // exec replaces the shell with vxpack, so the signal reaches vxpack itself. "$@" passes on
        // any further arguments.
        writeFileBytes(dir / "VELDORAX.EXE",
                       bytesOf(std::string("#!/bin/sh\nexec '") + VELDORAX_VXPACK_PATH + "' x ARCHIVE.ARC \"$@\"\n"));
        fs::permissions(dir / "VELDORAX.EXE", fs::perms::owner_all);
        bool temporarySeen = false;
        const ProcessResult result = runStoppedSelfExtractor(dir.path(), number, &temporarySeen);
        EXPECT_TRUE(temporarySeen) << number;
        // The process must end by that same signal. Afterwards no entry whose name starts with
        // ".vx" may remain in the folder.
        EXPECT_EQ(result.signal, number);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().filename().string().rfind(".vx", 0), 0u) << entry.path();
        }
    }
}

// "--" lets FILE and FOLDER begin with '-'; FILE is the first operand
// wherever it stands among the options.
TEST(VxpackExtract, DoubleDashEndsTheOptionsForFileAndFolder) {
    TempDir dir;
    writeFileBytes(dir / "-odd.arc", twoFiles());
    // After "--", "-odd.arc" and "-out" are operands even though they begin with '-'. The -q
    // before it is still read as an option.
    const ProcessResult run = runVxpack({"extract", "-q", "--", "-odd.arc", "-out"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(readFileBytes(dir / "-out" / "B.TXT"), bytesOf("b"));
}

TEST(VxpackExtract, HelpDescribesTheCommand) {
    TempDir dir;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"extract", "--help"}, {"x", "-h"}, {"extract", "NOFILE", "-yh"}}) {
        const ProcessResult help = runVxpack(words, dir.path());
        EXPECT_EQ(help.exitCode, 0) << words.back();
        EXPECT_EQ(help.output.rfind("Usage: vxpack extract FILE [options] [FOLDER]\n", 0), 0u) << help.output;
        EXPECT_NE(help.output.find("  -t "), std::string::npos) << help.output;
    }
    const ProcessResult top = runVxpack({"--help"}, dir.path());
    EXPECT_NE(top.output.find("  extract FILE [FOLDER]"), std::string::npos) << top.output;
}

// Refused with one line and exit status 1, nothing written: by vxpack what
// is no archive or cannot be one, by the extractor its own command line.
TEST(VxpackExtract, RefusesWhatItCannotExpand) {
    TempDir dir;
    writeFileBytes(dir / "NOTES.TXT", bytesOf("just some text\n"));
    // The stub copied on its own is an extractor with nothing appended.
    fs::copy_file(VELDORAX_STUB_PATH, dir / "EMPTY.EXE");  // an extractor, no archive behind it
    fs::create_directory(dir / "FOLDER");
    // PIPE is a FIFO, expected to be refused as not a regular file.
    ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0600), 0);
    writeFileBytes(dir / "ARCHIVE.ARC", twoFiles());
    struct Case {
        std::vector<std::string> words;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {{"extract"}, "", "vxpack: extract: no FILE named"},
        {{"extract", "MISSING.EXE"}, "", "vxpack: cannot read 'MISSING.EXE': No such file or directory"},
        {{"extract", "NOTES.TXT"}, "", "vxpack: 'NOTES.TXT' is neither an archive nor a self-extracting file"},
        {{"extract", "EMPTY.EXE"}, "", "vxpack: 'EMPTY.EXE' is an extractor that carries no archive"},
        {{"extract", "FOLDER"}, "", "vxpack: cannot read 'FOLDER': it is a folder"},
        {{"extract", "PIPE"}, "", "vxpack: 'PIPE' is not a regular file"},
        {{"extract", "-"}, "", "vxpack: extract: FILE cannot be standard input"},
        {{"extract", "ARCHIVE.ARC", "-x"}, "", "Unknown option -x; -h lists the options.\n"},
        {{"x", "ARCHIVE.ARC", "a", "b"}, "", "One folder only: \"a\" and \"b\" were given"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = runVxpack(c.words, dir.path(), c.input);
        EXPECT_EQ(run.exitCode, 1) << c.words.back();
        // Each message is checked as a prefix of the errors, and the newline count below must be
        // exactly 1, so every refusal is a single line.
        EXPECT_EQ(run.errors.rfind(c.message, 0), 0u) << c.words.back() << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        // B.TXT is a member of ARCHIVE.ARC, so its absence shows that no case extracted anything.
        EXPECT_FALSE(fs::exists(dir / "B.TXT"));
    }
}

}  // namespace
}  // namespace vx::test
