// list and test on damaged archives: what each finds, and exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_writer.h"
#include "tests/support/archive_records.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// A self-extracting file of three method-9 members and where they begin.
struct Sample {
    // The whole self-extracting file, changed in place by each damage.
    std::vector<uint8_t> bytes;
    // Offsets of the member records, in the order scanFile found them.
    std::vector<size_t> memberOffsets;
};

// Writes three 300-line texts, each starting with its own name so their bytes differ. It packs
// them with method 9 into SETUP.EXE and records each member record's offset as scanFile finds it.
Sample makeSample(const TempDir& dir) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of some text\n";
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) writeFileBytes(dir / name, bytesOf(name + text));
    const ProcessResult packed =
        runVxpack({"create", "SETUP.EXE", "--method", "9", "A.TXT", "B.TXT", "C.TXT"}, dir.path());
    EXPECT_EQ(packed.exitCode, 0) << packed.errors;
    Sample sample{readFileBytes(dir / "SETUP.EXE"), {}};
    const FoundRecords scan = scanFile(dir / "SETUP.EXE");
    for (const auto& record : scan.records) sample.memberOffsets.push_back(record.offset);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    EXPECT_EQ(sample.memberOffsets.size(), 3u);
    return sample;
}

TEST(VxpackDamage, ListAndTestFindWhatIsWrong) {
    struct Case {
        const char* what;
        void (*damage)(Sample&);
        int listExit;
        const char* listErrors;    // in list's standard error
        const char* testOutput;    // in test's standard output
        bool thirdMemberListed;    // found again behind the damage
    };
    // A flip of bit 0x10 in B's 41st packed byte keeps every record readable, so list exits 0 and
    // only test's CRC check fails on B. A bad header marker makes list report a bad record yet
    // still find C. Cutting 10 bytes into B's data leaves C unlisted. Dropping the last 29 bytes
    // loses the end record while C stays listed.
    const Case cases[] = {
        {"flipped packed byte",
         [](Sample& s) { s.bytes[s.memberOffsets[1] + MEMBER_HEADER_SIZE + 40] ^= 0x10; }, 0, "",
         "A.TXT         OK\nB.TXT         CRC mismatch, damaged\nC.TXT         OK\n", true},
        {"flipped header marker", [](Sample& s) { s.bytes[s.memberOffsets[1]] ^= 0x01; }, 1,
         "bad record at offset", "A.TXT         OK\nC.TXT         OK\n", true},
        {"cut inside a member",
         [](Sample& s) { s.bytes.resize(s.memberOffsets[1] + MEMBER_HEADER_SIZE + 10); }, 1,
         "member B.TXT cut short: 10 of its", "A.TXT         OK\nB.TXT         CRC mismatch", false},
        {"cut before the end record", [](Sample& s) { s.bytes.resize(s.bytes.size() - 29); }, 1,
         "without its end record", "C.TXT         OK\n", true},
    };
    // Each case gets a fresh folder and a freshly packed sample, so no damage carries over into
    // the next case.
    for (const Case& c : cases) {
        TempDir dir;
        Sample sample = makeSample(dir);
        c.damage(sample);
        // The damaged bytes replace the SETUP.EXE that makeSample wrote.
        writeFileBytes(dir / "SETUP.EXE", sample.bytes);

        const ProcessResult list = runVxpack({"list", "SETUP.EXE"}, dir.path());
        EXPECT_EQ(list.exitCode, c.listExit) << c.what;
        EXPECT_NE(list.errors.find(c.listErrors), std::string::npos) << c.what << ": " << list.errors;
        EXPECT_EQ(list.output.find("C.TXT") != std::string::npos, c.thirdMemberListed) << c.what;

        const ProcessResult test = runVxpack({"test", "SETUP.EXE"}, dir.path());
        // test exits 1 in all four cases, including the flipped packed byte, where list still
        // exits 0.
        EXPECT_EQ(test.exitCode, 1) << c.what;
        EXPECT_NE(test.output.find(c.testOutput), std::string::npos) << c.what << ": " << test.output;
    }
}

// What the extractor refuses before it expands anything, in archives that
// vxpack would never write.
TEST(VxpackDamage, TestRefusesWhatTheExtractorRefuses) {
    struct Case {
        const char* what;
        uint8_t method;
        std::vector<uint8_t> packed;
        const char* verdict;
    };
    // The packed bytes are hand-made: a first byte of 14 as the code width, no bytes at all, or
    // ordinary bytes under method number 4.
    const Case cases[] = {
        {"code width 14", METHOD_LZW_RLE, {14, 0x41, 0x00}, "code width above 13"},
        {"no code-width byte", METHOD_LZW_RLE, {}, "cut off before its code width"},
        {"method 4", 4, {1, 2, 3}, "method not supported"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        pack::ArchiveWriter writer;
        // GOOD.TXT comes first, so each case also shows that test reports a good member as OK
        // beside the refused one.
        writer.addStored("GOOD.TXT", bytesOf("good"));
        // makeMemberHeader gets the original text A and the case's packed bytes, from which the
        // header describes the member.
        writer.addMember(pack::makeMemberHeader("BAD.DAT", c.method, bytesOf("A"), c.packed, 0, 0),
                         c.packed);
        // The width byte of a member with no packed bytes is the next
        // record's first byte: leave none.
        if (!c.packed.empty()) writer.addEnd();
        writeFileBytes(dir / "BAD.ARC", writer.bytes());

        // Running test on the archive shows whether BAD.DAT is refused before any expanding.
        const ProcessResult test = runVxpack({"test", "BAD.ARC"}, dir.path());
        EXPECT_EQ(test.exitCode, 1) << c.what;
        EXPECT_NE(test.output.find("GOOD.TXT      OK"), std::string::npos) << c.what;
        // Names are padded to 14 columns before the verdict: GOOD.TXT takes 8 plus six spaces,
        // BAD.DAT 7 plus seven.
        EXPECT_NE(test.output.find(std::string("BAD.DAT       ") + c.verdict), std::string::npos)
            << c.what << ": " << test.output;
    }
}

}  // namespace
}  // namespace vx::test
