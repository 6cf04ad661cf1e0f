// Every method through the built stub: the corpus archives of an independent
// implementation, our own encoders, and a damaged member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packer/adaptive_encoder.h"
#include "packer/archive_reader.h"
#include "packer/archive_writer.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"
#include "tests/support/console_expectations.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;

// The expected console is built from the archive's own records. A text record gives its text plus
// CRLF, and every member gives finished(name).
TEST(StubMethods, CorpusArchivesExtractByteForByte) {
    for (const char* corpus : {"method3", "method8-width9", "method8-width10", "method8-width11",
                               "method8-width12", "method8-width13", "method9", "method10"}) {
        TempDir dir;
        const auto archive = readFileBytes(corpusPath(std::string(corpus) + "/archive.bin"));
        // Each corpus gets a fresh folder, so no file from an earlier corpus can satisfy a later
        // check.
        makeSelfExtractor(dir.path(), archive);
        const ProcessResult result = runSelfExtractor(dir.path());
        EXPECT_EQ(result.exitCode, 0) << corpus << "\n" << result.errors;
        std::string expectedConsole;
        for (const auto& record : pack::readArchive(archive).records) {
            if (record.kind == pack::ArchiveRecord::Kind::Text) {
                expectedConsole += record.text + "\r\n";
                continue;
            }
            const std::string name = record.header.name;
            expectedConsole += finished(name);
            // All corpora share one expected/ folder. A member's output is matched by its name
            // alone.
            EXPECT_EQ(readFileBytes(dir / name), readFileBytes(corpusPath("expected/" + name)))
                << corpus << " " << name;
        }
        EXPECT_EQ(result.output, expectedConsole) << corpus;
    }
}

// Builds 3000 copies of a 45-byte sentence. Every 50th copy (60 in all) adds 300 bytes of 0x90,
// and each copy ends with i cut to a byte, which wraps every 256. Total: 3000·45 + 60·300 + 3000 =
// 156000 bytes.
std::vector<uint8_t> sample() {
    std::vector<uint8_t> data;
    const std::string text = "The quick brown fox jumps over the lazy dog. ";
    for (int i = 0; i < 3000; ++i) {
        data.insert(data.end(), text.begin(), text.end());
        if (i % 50 == 0) data.insert(data.end(), 300, static_cast<uint8_t>(0x90));
        data.push_back(static_cast<uint8_t>(i));
    }
    return data;
}

TEST(StubMethods, OwnEncodersThroughTheStub) {
    const auto data = sample();
    struct Member {
        const char* name;
        uint8_t method;
        std::vector<uint8_t> packed;
    };
    // Each packed form goes through a different encoder. LZW8W13 passes 13 to packMethod8, where
    // LZW8 takes its default.
    const Member members[] = {
        {"RLE.DAT", METHOD_RUN_LENGTH, pack::encodeRunLength(data)},
        {"LZW8.DAT", METHOD_LZW_RLE, pack::packMethod8(data)},
        {"LZW8W13.DAT", METHOD_LZW_RLE, pack::packMethod8(data, 13)},
        {"LZW9.DAT", METHOD_LZW, pack::packMethod9(data)},
        {"ADAPT.DAT", METHOD_ADAPTIVE, pack::packMethod10(data)},
    };
    pack::ArchiveWriter archive;
    std::string expectedConsole;
    for (const auto& member : members) {
        // The header is made from the original data and the packed bytes, so the stub has the
        // right original size and CRC to check against.
        archive.addMember(pack::makeMemberHeader(member.name, member.method, data, member.packed, 0, 0),
                          member.packed);
        expectedConsole += finished(member.name);
    }
    archive.addEnd();
    TempDir dir;
    makeSelfExtractor(dir.path(), archive.bytes());
    const ProcessResult result = runSelfExtractor(dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, expectedConsole);
    // All five members must expand to the same 156000 bytes.
    for (const auto& member : members) EXPECT_EQ(readFileBytes(dir / member.name), data) << member.name;
}

// One bit, 0x10 of the middle packed byte, is flipped for each non-stored method. The member after
// it must still extract.
TEST(StubMethods, FlippedBitIsCaughtByTheCrc) {
    const auto data = sample();
    for (const uint8_t method : {METHOD_RUN_LENGTH, METHOD_LZW_RLE, METHOD_LZW, METHOD_ADAPTIVE}) {
        std::vector<uint8_t> packed = method == METHOD_RUN_LENGTH ? pack::encodeRunLength(data)
                                      : method == METHOD_LZW_RLE  ? pack::packMethod8(data)
                                      : method == METHOD_LZW      ? pack::packMethod9(data)
                                                                  : pack::packMethod10(data);
        // The packed forms of the sample are never empty, so size()/2 is a valid index.
        packed[packed.size() / 2] ^= 0x10;
        pack::ArchiveWriter archive;
        archive.addMember(pack::makeMemberHeader("FLIP.DAT", method, data, packed, 0, 0), packed);
        archive.addStored("AFTER.TXT", bytesOf("after"));
        archive.addEnd();
        TempDir dir;
        makeSelfExtractor(dir.path(), archive.bytes());
        const ProcessResult result = runSelfExtractor(dir.path());
        EXPECT_EQ(result.exitCode, 1) << int(method);
        EXPECT_NE(result.output.find("CRC mismatch, file damaged.\r\n"), std::string::npos) << int(method);
        // The output must end with AFTER.TXT's finished line, so the damaged member does not stop
        // the run.
        EXPECT_EQ(result.output.substr(result.output.size() - finished("AFTER.TXT").size()),
                  finished("AFTER.TXT"));
        // The damaged member leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "FLIP.DAT")) << int(method);
    }
}

}  // namespace
}  // namespace vx
