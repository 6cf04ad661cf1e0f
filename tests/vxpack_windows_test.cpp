// vxpack with the Windows stub: --windows picks it, --dos --windows puts both
// stubs into one file; list and test read what they made, the files hold to
// the PE rules (which Wine does not all enforce), and they run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "packer/pe_image.h"
#include "tests/support/dosbox_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_runner.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

uint32_t read16(const std::vector<uint8_t>& bytes, size_t at) { return bytes.at(at) | bytes.at(at + 1) << 8; }
uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) { return read16(bytes, at) | read16(bytes, at + 2) << 16; }

// The PE rules as Windows applies them, whatever Wine lets pass: the PE
// header on an 8-byte boundary behind the DOS program, SizeOfHeaders
// covering all headers and ending where the first section's data begins,
// within the first section's address; sections at multiples of the file
// alignment; the checksum that of the whole file. Returns the first
// section's file offset (where the PE's sections begin).
size_t expectSoundPe(const std::vector<uint8_t>& file, size_t expectedPeAt) {
    EXPECT_EQ(read16(file, 0), 0x5A4Du);
    const size_t peAt = read32(file, 0x3C);
    EXPECT_EQ(peAt % 8, 0u);
    EXPECT_EQ(peAt, expectedPeAt);
    EXPECT_EQ(read32(file, peAt), 0x4550u);
    const size_t sections = read16(file, peAt + 6);
    const size_t optionalAt = peAt + 24;
    const size_t tableAt = optionalAt + read16(file, peAt + 20);
    const uint32_t sectionAlignment = read32(file, optionalAt + 32);
    const uint32_t fileAlignment = read32(file, optionalAt + 36);
    const uint32_t sizeOfHeaders = read32(file, optionalAt + 60);
    EXPECT_EQ(read16(file, optionalAt), 0x10Bu);
    EXPECT_GE(sizeOfHeaders, tableAt + sections * 40);
    EXPECT_EQ(sizeOfHeaders % fileAlignment, 0u);
    uint32_t firstAddress = UINT32_MAX;
    uint32_t firstData = UINT32_MAX;
    for (size_t i = 0; i < sections; ++i) {
        const size_t at = tableAt + i * 40;
        const uint32_t address = read32(file, at + 12);
        EXPECT_EQ(address % sectionAlignment, 0u);
        firstAddress = std::min(firstAddress, address);
        if (read32(file, at + 16) == 0) continue;
        const uint32_t data = read32(file, at + 20);
        EXPECT_EQ(data % fileAlignment, 0u);
        EXPECT_LE(size_t{data} + read32(file, at + 16), file.size());
        firstData = std::min(firstData, data);
    }
    EXPECT_EQ(firstData, sizeOfHeaders);  // no gap before the first section
    EXPECT_LE(sizeOfHeaders, firstAddress);
    std::vector<uint8_t> copy = file;
    pack::updatePeChecksum(copy);
    EXPECT_EQ(read32(file, optionalAt + 64), read32(copy, optionalAt + 64));
    return sizeOfHeaders;
}

TEST(VxpackWindows, TheChecksumIsTheOneTheLinkerWrites) {
    SKIP_WITHOUT_WINE();
    std::vector<uint8_t> linked = readFileBytes(VELDORAX_WINDOWS_LINKED_STUB_PATH);
    const uint32_t written = read32(linked, read32(linked, 0x3C) + 24 + 64);
    ASSERT_NE(written, 0u);
    pack::updatePeChecksum(linked);
    EXPECT_EQ(read32(linked, read32(linked, 0x3C) + 24 + 64), written);
}

// The archive streams by, so the checksum is taken in pieces of any length;
// an odd piece leaves half a word for the next.
TEST(VxpackWindows, TheChecksumTakenInPiecesIsTheWholeFilesAtAnySplit) {
    SKIP_WITHOUT_WINE();
    const std::vector<uint8_t> stub = readFileBytes(VELDORAX_WINDOWS_LINKED_STUB_PATH);
    std::vector<uint8_t> whole = stub;
    for (uint32_t i = 0; i < 4099; ++i) whole.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
    pack::updatePeChecksum(whole);
    const std::span<const uint8_t> tail = std::span(whole).subspan(stub.size());
    for (const size_t pieceSize : {size_t{1}, size_t{2}, size_t{3}, size_t{1000}, tail.size()}) {
        pack::PeChecksum checksum(stub);
        for (size_t at = 0; at < tail.size(); at += pieceSize) {
            checksum.add(tail.subspan(at, std::min(pieceSize, tail.size() - at)));
        }
        EXPECT_EQ(checksum.value(), read32(whole, checksum.fieldAt())) << pieceSize;
    }
}

// Whether two files hold the same bytes, read piece by piece: a test that
// holds a large file would lend its memory to the children it forks.
bool sameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> x(1 << 16);
    std::vector<char> y(1 << 16);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() || !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) {
            return false;
        }
    }
    return first.eof() && second.eof();
}

// The archive goes out as it is packed, not held until the checksum is
// known: beside the bare archive of the same files, a Windows file made in
// place (its checksum put in at the end) or onto a pipe (its archive on disk
// until then) costs a few MiB at most, and is the same file either way.
TEST(VxpackWindows, WindowsFilesAreWrittenInBoundedMemory) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    std::vector<std::string> names;
    {
        std::vector<uint8_t> noise(size_t{4} << 20);
        for (uint32_t file = 0; file < 16; ++file) {
            for (size_t i = 0; i < noise.size(); ++i) {
                noise[i] = static_cast<uint8_t>((i + file * 7919u) * 2654435761u >> 13);
            }
            names.push_back("F" + std::to_string(file) + ".BIN");
            writeFileBytes(root / names.back(), noise);
        }
    }
    for (const char* folder : {"MADE", "PIPED", "ATTACHED", "ATTACHED_PIPED"}) fs::create_directories(root / folder);
    const auto create = [&](const std::vector<std::string>& layout, const std::string& output) {
        std::vector<std::string> arguments{"create"};
        arguments.insert(arguments.end(), layout.begin(), layout.end());
        arguments.insert(arguments.end(), {output, "--method", "2"});
        arguments.insert(arguments.end(), names.begin(), names.end());
        return arguments;
    };
    const auto shell = [&](const std::string& script, const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"-c", script, VELDORAX_VXPACK_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runProcess("/bin/sh", all, root.path());
    };
    const long startKb = runVxpack({"--version"}, root.path()).peakKilobytes;
    const ProcessResult bare = runVxpack(create({"--bare"}, "BIG.ARC"), root.path());
    ASSERT_EQ(bare.exitCode, 0) << bare.errors;
    ASSERT_GT(fs::file_size(root / "BIG.ARC"), uint64_t{64} << 20);

    // Named "-" as standard output is, so that the stubs hold the same name.
    const fs::path made = root / "MADE" / "-";
    const ProcessResult inPlace = runVxpack(create({"--windows"}, made.string()), root.path());
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.errors;
    EXPECT_LT(inPlace.peakKilobytes - bare.peakKilobytes, 8 * 1024);
    const ProcessResult piped = shell("\"$0\" \"$@\" | cat > PIPED/OUT", create({"--windows"}, "-"));
    EXPECT_EQ(piped.exitCode, 0) << piped.errors;
    EXPECT_LT(piped.peakKilobytes - bare.peakKilobytes, 8 * 1024);
    EXPECT_TRUE(sameFiles(root / "PIPED" / "OUT", made));

    // attach from a stream, into a file and onto a pipe: it holds only the
    // stream's pieces.
    for (const std::string output : {"ATTACHED/-", "-"}) {
        const ProcessResult attached =
            shell("cat BIG.ARC | \"$0\" attach --windows - \"$1\" > ATTACHED_PIPED/OUT", {output});
        EXPECT_EQ(attached.exitCode, 0) << attached.errors;
        EXPECT_LT(attached.peakKilobytes - startKb, 16 * 1024) << output;
        EXPECT_TRUE(sameFiles(root / (output == "-" ? "ATTACHED_PIPED/OUT" : output), made)) << output;
    }

    EXPECT_EQ(runVxpack({"test", made.string()}, root.path()).exitCode, 0);
    const ProcessResult listed = runVxpack({"list", made.string()}, root.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_NE(listed.output.find("F15.BIN"), std::string::npos) << listed.output;
    const auto stub = readFileBytes(windowsStubPath());
    expectSoundPe(readFileBytes(made), read32(stub, 0x3C));
}

TEST(VxpackWindows, CreateAndAttachWithTheWindowsStubThenListTestAndRunIt) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    writeFileBytes(root / "NOTE.TXT", bytesOf("a note\r\n"));
    fs::copy_file(corpusPath("expected/PROSE.TXT"), root / "PROSE.TXT");
    fs::create_directories(root / "MADE");
    const ProcessResult created =
        runVxpack({"create", "--windows", "MADE/SETUP.EXE", "--text", "Hello Windows", "NOTE.TXT", "PROSE.TXT"},
               root.path());
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    const auto made = readFileBytes(root / "MADE" / "SETUP.EXE");
    const auto stub = readFileBytes(windowsStubPath());
    ASSERT_GT(made.size(), stub.size());
    expectSoundPe(made, read32(stub, 0x3C));

    // The archive moves from one self-extracting file behind a fresh stub.
    const ProcessResult attached = runVxpack({"attach", "--windows", "MADE/SETUP.EXE", "SETUP.EXE"}, root.path());
    ASSERT_EQ(attached.exitCode, 0) << attached.errors;
    EXPECT_EQ(readFileBytes(root / "SETUP.EXE"), made);

    const ProcessResult listed = runVxpack({"list", "MADE/SETUP.EXE"}, root.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_NE(listed.output.find("archive at offset " + std::to_string(stub.size())), std::string::npos)
        << listed.output;
    const ProcessResult tested = runVxpack({"test", "MADE/SETUP.EXE"}, root.path());
    EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;

    const ProcessResult run = runUnderWine(root / "MADE" / "SETUP.EXE", {"/q"}, root / "MADE");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "Hello Windows\n");
    EXPECT_EQ(readFileBytes(root / "MADE" / "PROSE.TXT"), readFileBytes(root / "PROSE.TXT"));
    EXPECT_EQ(readFileBytes(root / "MADE" / "NOTE.TXT"), readFileBytes(root / "NOTE.TXT"));
}

TEST(VxpackWindows, WindowsAndStubTogetherAreRefused) {
    TempDir root;
    writeFileBytes(root / "NOTE.TXT", bytesOf("a note\r\n"));
    const ProcessResult refused =
        runVxpack({"create", "--windows", "--stub", VELDORAX_STUB_PATH, "OUT.EXE", "NOTE.TXT"}, root.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("--windows and --stub both choose the extractor"), std::string::npos)
        << refused.errors;
    EXPECT_FALSE(fs::exists(root / "OUT.EXE"));
}

// One file for both systems: the DOS stub as it is (but for its pointer to
// the PE header and its configuration block), then the Windows stub.
TEST(VxpackWindows, OneFileRunsItsWindowsPartUnderWineAndItsDosPartInDosBox) {
    SKIP_WITHOUT_WINE();
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    fs::create_directories(drive / "BOTH");
    writeFileBytes(root / "NOTE.TXT", bytesOf("a note\r\n"));
    fs::copy_file(corpusPath("expected/PROSE.TXT"), root / "PROSE.TXT");
    const ProcessResult created = runVxpack(
        {"create", "--dos", "--windows", "C/BOTH/VELDORAX.EXE", "--text", "Hello both", "NOTE.TXT", "PROSE.TXT"},
        root.path());
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    const auto made = readFileBytes(drive / "BOTH" / "VELDORAX.EXE");
    const auto dosStub = readFileBytes(dosStubPath());
    // The DOS program's header grows to 64 bytes for the PE pointer; DOS
    // loads what the header counts: the DOS program alone.
    const size_t dosHeader = read16(dosStub, 8) * 16;
    const size_t dosProgram = 64 + dosStub.size() - dosHeader;
    const size_t sectionsAt = expectSoundPe(made, (dosProgram + 7) / 8 * 8);
    EXPECT_EQ(read16(made, 8) * 16, 64u);
    EXPECT_EQ((read16(made, 4) - 1) * 512 + (read16(made, 2) == 0 ? 512 : read16(made, 2)), dosProgram);
    // Where it starts, how much memory it takes, its stack: as the DOS stub's.
    EXPECT_TRUE(std::equal(made.begin() + 0x0A, made.begin() + 0x18, dosStub.begin() + 0x0A));
    const std::string signature = "VeldoraxCfgBlk\x1A" + std::string(1, '\0');
    const size_t block = static_cast<size_t>(
        std::search(dosStub.begin(), dosStub.end(), signature.begin(), signature.end()) - dosStub.begin()) + 16;
    ASSERT_LT(block, dosStub.size());
    for (size_t at = dosHeader; at < dosStub.size(); ++at) {
        // The image as it is, but for the configuration block (archive start and name).
        if (at >= block && at < block + 17) continue;
        ASSERT_EQ(made[at - dosHeader + 64], dosStub[at]) << at;
    }
    const auto windowsStub = readFileBytes(windowsStubPath());
    const size_t windowsSections = read32(windowsStub, read32(windowsStub, 0x3C) + 24 + 60);
    const size_t windowsEnd = windowsStub.size();
    const ProcessResult listed = runVxpack({"list", "C/BOTH/VELDORAX.EXE"}, root.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    const size_t archiveAt = sectionsAt + (windowsEnd - windowsSections);
    EXPECT_NE(listed.output.find("archive at offset " + std::to_string(archiveAt)), std::string::npos)
        << listed.output;
    EXPECT_EQ(runVxpack({"test", "C/BOTH/VELDORAX.EXE"}, root.path()).exitCode, 0);

    // attach makes the same file, also from the combined file itself.
    ASSERT_EQ(runVxpack({"attach", "--dos", "--windows", "C/BOTH/VELDORAX.EXE", "VELDORAX.EXE"}, root.path()).exitCode, 0);
    EXPECT_EQ(readFileBytes(root / "VELDORAX.EXE"), made);
    fs::create_directories(root / "AGAIN");
    ASSERT_EQ(runVxpack({"attach", "--stub", "C/BOTH/VELDORAX.EXE", "C/BOTH/VELDORAX.EXE", "AGAIN/VELDORAX.EXE"},
                     root.path()).exitCode, 0);
    EXPECT_EQ(readFileBytes(root / "AGAIN" / "VELDORAX.EXE"), made);

    // Windows runs the PE: lines that end in LF alone on the pipe, which no
    // DOS program writes.
    fs::create_directories(root / "WIN");
    fs::copy_file(drive / "BOTH" / "VELDORAX.EXE", root / "WIN" / "SETUP.EXE");
    const ProcessResult windows = runUnderWine(root / "WIN" / "SETUP.EXE", {"/raw", "/l"}, root / "WIN");
    EXPECT_EQ(windows.exitCode, 0) << windows.output;
    EXPECT_NE(windows.output.find("PROSE.TXT"), std::string::npos) << windows.output;
    const ProcessResult extracted = runUnderWine(root / "WIN" / "SETUP.EXE", {}, root / "WIN");
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_NE(extracted.output.find("Expanding PROSE.TXT Finished.\n"), std::string::npos) << extracted.output;
    EXPECT_EQ(extracted.output.find('\r'), std::string::npos) << extracted.output;
    EXPECT_EQ(readFileBytes(root / "WIN" / "PROSE.TXT"), readFileBytes(root / "PROSE.TXT"));

    // DOS runs its own part, and reads the same archive.
    DosBoxSession dos(drive);
    dos.addRun("BOTH");
    dos.run();
    EXPECT_EQ(dos.errorLevel(0), 0) << dos.output(0);
    EXPECT_EQ(dos.output(0).rfind("Hello both\r\n", 0), 0u) << dos.output(0);
    EXPECT_EQ(readFileBytes(drive / "BOTH" / "PROSE.TXT"), readFileBytes(root / "PROSE.TXT"));
}

// Every corpus archive behind the one file for both systems, in DOSBox.
TEST(VxpackWindows, EveryCorpusArchiveExpandsInDosBoxFromTheFileForBoth) {
    SKIP_WITHOUT_WINE();
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    const std::vector<std::string> cases = corpusCases();
    ASSERT_FALSE(cases.empty());
    DosBoxSession dos(drive);
    for (size_t i = 0; i < cases.size(); ++i) {
        const fs::path folder = drive / ("CASE" + std::to_string(i));
        fs::create_directories(folder);
        const ProcessResult attached = runVxpack({"attach", "--dos", "--windows", corpusPath(cases[i] + "/archive.bin").string(),
                                               (folder / "VELDORAX.EXE").string()},
                                              root.path());
        ASSERT_EQ(attached.exitCode, 0) << attached.errors;
        dos.addRun("CASE" + std::to_string(i));
    }
    dos.run();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i]);
        const fs::path folder = drive / ("CASE" + std::to_string(i));
        EXPECT_EQ(dos.errorLevel(i), 0) << dos.output(i);
        std::ifstream manifest(corpusPath(cases[i] + "/MANIFEST"));
        std::string name;
        std::string rest;
        std::set<std::string> expected{"VELDORAX.EXE"};
        while (manifest >> name && std::getline(manifest, rest)) {
            expected.insert(name);
            EXPECT_EQ(readFileBytes(folder / name), readFileBytes(corpusPath("expected/" + name))) << name;
        }
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, expected);
    }
}

}  // namespace
}  // namespace vx
