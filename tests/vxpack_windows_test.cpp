// vxpack with the Windows stub: --windows picks it, --dos --windows puts both
// stubs into one file; list and test read what they made, the files hold to
// the PE rules (which Wine does not all enforce), and they run under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packer/pe_image.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_runner.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

ProcessResult vxpack(const std::vector<std::string>& arguments, const fs::path& dir) {
    return runProcess(VELDORAX_VXPACK_PATH, arguments, dir);
}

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

TEST(VxpackWindows, CreateAndAttachWithTheWindowsStubThenListTestAndRunIt) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    writeFileBytes(root / "NOTE.TXT", bytesOf("a note\r\n"));
    fs::copy_file(corpusPath("expected/PROSE.TXT"), root / "PROSE.TXT");
    fs::create_directories(root / "MADE");
    const ProcessResult created =
        vxpack({"create", "--windows", "MADE/SETUP.EXE", "--text", "Hello Windows", "NOTE.TXT", "PROSE.TXT"},
               root.path());
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    const auto made = readFileBytes(root / "MADE" / "SETUP.EXE");
    const auto stub = readFileBytes(windowsStubPath());
    ASSERT_GT(made.size(), stub.size());
    expectSoundPe(made, read32(stub, 0x3C));

    // The archive moves from one self-extracting file behind a fresh stub.
    const ProcessResult attached = vxpack({"attach", "--windows", "MADE/SETUP.EXE", "SETUP.EXE"}, root.path());
    ASSERT_EQ(attached.exitCode, 0) << attached.errors;
    EXPECT_EQ(readFileBytes(root / "SETUP.EXE"), made);

    const ProcessResult listed = vxpack({"list", "MADE/SETUP.EXE"}, root.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_NE(listed.output.find("archive at offset " + std::to_string(stub.size())), std::string::npos)
        << listed.output;
    const ProcessResult tested = vxpack({"test", "MADE/SETUP.EXE"}, root.path());
    EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;

    const ProcessResult run = runUnderWine(root / "MADE" / "SETUP.EXE", {"/q"}, root / "MADE");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "Hello Windows\r\n");
    EXPECT_EQ(readFileBytes(root / "MADE" / "PROSE.TXT"), readFileBytes(root / "PROSE.TXT"));
    EXPECT_EQ(readFileBytes(root / "MADE" / "NOTE.TXT"), readFileBytes(root / "NOTE.TXT"));
}

TEST(VxpackWindows, OneStubIsChosenOnce) {
    SKIP_WITHOUT_WINE();
    TempDir root;
    writeFileBytes(root / "NOTE.TXT", bytesOf("a note\r\n"));
    for (const char* kind : {"--windows", "--dos"}) {
        const ProcessResult refused =
            vxpack({"create", kind, "--stub", VELDORAX_STUB_PATH, "OUT.EXE", "NOTE.TXT"}, root.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.errors.find(std::string(kind) + " and --stub both choose the extractor"), std::string::npos)
            << refused.errors;
    }
    EXPECT_FALSE(fs::exists(root / "OUT.EXE"));
}

}  // namespace
}  // namespace vx
