/*
 * Drives rleExpand through the shared expander harness and checks its output against hand-built
 * cases, a reference corpus and the packer's own encoder. The stage keeps its state in the global
 * runLengthState, whose markerSeen, lastByte and pendingRepeats fields the tests read and set
 * directly. startRun zeroes all three as a fresh program would, while rleReset runs before each
 * member. Some tests call rleExpand by hand to trace bytes taken, bytes written, repeats owed and
 * the return value across calls; most repeat under every feeding, so chunk boundaries fall
 * everywhere.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "expanders/run_length_expander.h"
#include "packer/archive_reader.h"
#include "packer/archive_writer.h"
#include "packer/rle_encoder.h"
#include "tests/support/expander_harness.h"
#include "tests/support/feeding_table.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::ExpansionRun;
using test::Feeding;

std::vector<uint8_t> repeated(uint8_t byte, size_t count) { return std::vector<uint8_t>(count, byte); }

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A fresh run of the program: nothing carried over from an earlier member.
void startRun() { runLengthState = {0, 0, 0}; }

// rleReset comes before each member but startRun does not, so members expanded in one run share
// lastByte; the lambda only adapts rleExpand to the call the harness makes.
ExpansionRun expandMember(std::span<const uint8_t> packed, const Feeding& feeding) {
    rleReset();
    return test::runExpander(
        [](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room, uint16_t last) {
            return rleExpand(in, inCount, out, room, last);
        },
        packed, feeding);
}

struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> expected;
};

// A count n after a marker adds n - 1 copies of the byte before it, so 0x41, 0x90, 0x05 gives one
// plain 0x41 and four copies, and two runs of 255 give 255 + 254 = 509. Count 0 writes the marker
// itself, which a later repeat does not copy, and a repeat at the very start copies lastByte, left
// at 0 by startRun.
TEST(RunLengthExpander, DecodesMarkersCountsAndRuns) {
    const std::vector<Case> cases = {
        {"count 5", {0x41, 0x90, 0x05}, repeated(0x41, 5)},
        {"count 2", {0x41, 0x90, 0x02}, {0x41, 0x41}},
        {"count 1 adds nothing", {0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},
        {"escaped marker", {0x41, 0x90, 0x00}, {0x41, 0x90}},
        {"repeat skips escaped marker", {0x41, 0x90, 0x00, 0x90, 0x03}, {0x41, 0x90, 0x41, 0x41}},
        {"marker as last byte", {0x41, 0x90}, {0x41}},
        {"empty", {}, {}},
        {"longest run", {0x41, 0x90, 0xFF}, repeated(0x41, 255)},
        {"repeat after repeat", {0x41, 0x90, 0xFF, 0x90, 0xFF}, repeated(0x41, 509)},
        {"repeat at run start copies 0", {0x90, 0x03, 0x42}, {0x00, 0x00, 0x42}},
    };
    // startRun sits inside the body so every case under every feeding begins from zeroed state.
    test::forCasesAndFeedings(test::MemberSize::Small, cases, [](const Case& c, const Feeding& feeding) {
        startRun();
        const ExpansionRun run = expandMember(c.packed, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, c.expected);
    });
}

// With 100 bytes of room per call, the first call takes all three bytes and writes 0x41 plus 99
// copies, owing 255 - 100 = 155. The second takes nothing and writes 100, owing 55. The third
// writes the last 55 and returns 1; until then owed repeats keep the result 0 although the last
// flag is set on every call.
TEST(RunLengthExpander, WorkedExampleSplitsRepeatAcrossCalls) {
    startRun();
    rleReset();
    const std::vector<uint8_t> packed = {0x41, 0x90, 0xFF};
    const uint16_t expectedWritten[] = {100, 100, 55};
    const uint16_t expectedPending[] = {155, 55, 0};
    const uint16_t expectedTaken[] = {3, 0, 0};
    size_t offset = 0;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        std::vector<uint8_t> out(100);
        uint16_t inCount = static_cast<uint16_t>(packed.size() - offset);
        uint16_t room = 100;
        // On return inCount holds the bytes taken and room the bytes written.
        const uint16_t result = rleExpand(packed.data() + offset, &inCount, out.data(), &room, 1);
        offset += inCount;
        EXPECT_EQ(result, call == 2 ? 1 : 0);
        EXPECT_EQ(inCount, expectedTaken[call]);
        EXPECT_EQ(room, expectedWritten[call]);
        EXPECT_EQ(runLengthState.pendingRepeats, expectedPending[call]);
        out.resize(room);
        EXPECT_EQ(out, repeated(0x41, room));
    }
}

// The first chunk ends on a marker, so only 0x41 is written and markerSeen stays 1; the next
// chunk's first byte, 0x05, is then read as the count, adding four copies before 0x42.
TEST(RunLengthExpander, MarkerAtChunkEndTakesCountFromNextChunk) {
    startRun();
    rleReset();
    const std::vector<uint8_t> first = {0x41, 0x90};
    const std::vector<uint8_t> second = {0x05, 0x42};
    std::vector<uint8_t> out(64);
    uint16_t inCount = 2;
    uint16_t room = 64;
    EXPECT_EQ(rleExpand(first.data(), &inCount, out.data(), &room, 0), 0);
    EXPECT_EQ(inCount, 2);
    EXPECT_EQ(room, 1);
    EXPECT_EQ(runLengthState.markerSeen, 1);
    inCount = 2;
    room = 63;
    EXPECT_EQ(rleExpand(second.data(), &inCount, out.data() + 1, &room, 1), 1);
    EXPECT_EQ(inCount, 2);
    out.resize(1 + room);
    EXPECT_EQ(out, concat({repeated(0x41, 5), {0x42}}));
}

// The calls share one state, with rleReset only where a new member is wanted.
TEST(RunLengthExpander, ReturnRule) {
    const std::vector<uint8_t> packed = {0x41, 0x42, 0x43};
    std::vector<uint8_t> out(8);

    // Everything expanded, but more input may follow.
    startRun();
    rleReset();
    uint16_t inCount = 3;
    uint16_t room = 8;
    EXPECT_EQ(rleExpand(packed.data(), &inCount, out.data(), &room, 0), 0);
    EXPECT_EQ(inCount, 3);
    EXPECT_EQ(room, 3);

    // Nothing handed over, nothing owed, last chunk: done at once.
    inCount = 0;
    room = 8;
    EXPECT_EQ(rleExpand(packed.data(), &inCount, out.data(), &room, 1), 1);
    EXPECT_EQ(inCount, 0);
    EXPECT_EQ(room, 0);

    // Room runs out first: bytes left untaken, even in the last chunk.
    rleReset();
    inCount = 3;
    room = 2;
    EXPECT_EQ(rleExpand(packed.data(), &inCount, out.data(), &room, 1), 0);
    EXPECT_EQ(inCount, 2);
    EXPECT_EQ(room, 2);

    // Only the low 8 bits of the flag count.
    rleReset();
    inCount = 3;
    room = 8;
    EXPECT_EQ(rleExpand(packed.data(), &inCount, out.data(), &room, 0x100), 0);
}

// rleReset drops markerSeen, so the second member's 0x90 starts a new repeat: count 3 gives two
// copies of the 0x41 kept in lastByte, then 0x05 goes out plainly.
TEST(RunLengthExpander, ResetKeepsLastByteAndDropsMarker) {
    startRun();
    // The first member ends on a marker; the second begins with a repeat.
    const std::vector<uint8_t> first = {0x41, 0x90};
    const std::vector<uint8_t> second = {0x90, 0x03, 0x05};
    EXPECT_EQ(expandMember(first, test::wholeFeeding()).output, std::vector<uint8_t>({0x41}));
    EXPECT_EQ(runLengthState.markerSeen, 1);
    EXPECT_EQ(expandMember(second, test::wholeFeeding()).output,
              std::vector<uint8_t>({0x41, 0x41, 0x05}));
}

// The independent implementation's archive, members in order in one run, so
// that CARRY2 copies the last plain byte of CARRY1.
TEST(RunLengthExpander, CorpusExpandsByteForByte) {
    // The archive holds eight method-3 records; for each feeding startRun runs once and the
    // members follow in order, each output matching both its expected file and the CRC in its
    // header.
    const std::vector<uint8_t> archive = test::readFileBytes(test::corpusPath("method3/archive.bin"));
    const pack::ArchiveListing listing = pack::readArchive(archive);
    ASSERT_TRUE(listing.problem.empty()) << listing.problem;
    ASSERT_EQ(listing.records.size(), 8u);
    test::forEachFeeding(test::MemberSize::Large, [&](const std::string&, const Feeding& feeding) {
        startRun();
        for (const auto& record : listing.records) {
            const std::string name = record.header.name;
            SCOPED_TRACE(name);
            ASSERT_EQ(record.header.method, 3);
            const ExpansionRun run = expandMember(record.packed, feeding);
            EXPECT_TRUE(run.finished);
            EXPECT_EQ(run.output, test::readFileBytes(test::corpusPath("expected/" + name)));
            EXPECT_EQ(pack::crcOf(run.output), record.header.crc);
        }
    });
}

// The encoder's output read back: escapes, runs at and past 255, runs of the
// marker itself, and random bytes.
TEST(RunLengthExpander, ReadsBackWhatTheEncoderWrites) {
    // The fixed seed keeps the noise the same on every run; about a quarter of its bytes are the
    // marker.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(5000);
    for (auto& b : noise) b = static_cast<uint8_t>(random() % 4 == 0 ? 0x90 : random());
    struct Input {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Input> inputs = {
        {"empty", {}},
        {"one marker", {0x90}},
        {"run of markers", repeated(0x90, 600)},
        {"runs at and past 255",
         concat({repeated(0x41, 255), repeated(0x41, 1), {0x42}, repeated(0x43, 256)})},
        {"zeros and markers", {0x00, 0x00, 0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x90, 0x90}},
        {"run of zeros", repeated(0x00, 1000)},
        {"noise", noise},
    };
    test::forCasesAndFeedings(test::MemberSize::Small, inputs, [](const Input& input, const Feeding& feeding) {
        startRun();
        // With lastByte nonzero the output must still equal the input, which holds only if no
        // encoded stream here opens with a repeat that copies lastByte.
        runLengthState.lastByte = 0x5A;  // whatever an earlier member left
        const ExpansionRun run = expandMember(pack::encodeRunLength(input.bytes), feeding);
        EXPECT_EQ(run.output, input.bytes);
    });
}

}  // namespace
}  // namespace vx
