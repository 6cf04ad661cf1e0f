#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expanders/lzw_expander.h"
#include "expanders/lzw_state.h"
#include "packer/archive_reader.h"
#include "packer/archive_writer.h"
#include "tests/support/expander_harness.h"
#include "tests/support/feeding_table.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::ExpansionRun;
using test::Feeding;

// Codes packed least significant bit first, back to back. Streams that keep
// to whole groups between width changes are laid out exactly like this.
class CodePacker {
public:
    CodePacker& put(unsigned code, unsigned width) {
        for (unsigned i = 0; i < width; ++i, ++bit_) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((code >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << (bit_ % 8));
        }
        return *this;
    }
    CodePacker& put(std::initializer_list<unsigned> codes, unsigned width = 9) {
        for (unsigned code : codes) put(code, width);
        return *this;
    }
    // The rest of a group of width bytes, filled with one bits that must be skipped.
    CodePacker& skipRestOfGroup(unsigned width) {
        const size_t groupBits = 8 * width;
        const size_t end = (bit_ + groupBits - 1) / groupBits * groupBits;
        while (bit_ < end) put(1, 1);
        return *this;
    }
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_ = 0;
};

std::vector<uint8_t> textBytes(std::string_view text) { return test::bytesOf(text); }

const std::vector<uint8_t> WORKED_METHOD9 = {0x41, 0x84, 0x04, 0x1C, 0x08};
const std::vector<uint8_t> WORKED_METHOD8 = {0x41, 0x20, 0x15, 0x10, 0x02};  // behind the width byte

struct Member {
    unsigned maxWidth = 13;
    bool runLength = false;
};
constexpr Member METHOD9{13, false};

class LzwExpanderTest : public testing::Test {
protected:
    // Exactly the expander's size, so that a stray access trips the sanitizer.
    std::vector<uint8_t> block = std::vector<uint8_t>(lzwStateSize());

    const LzwState& state() { return *lzwStateOf(block.data()); }

    ExpansionRun expand(std::span<const uint8_t> packed, Member member, const Feeding& feeding) {
        lzwInit(block.data(), static_cast<uint16_t>(member.maxWidth), member.runLength ? 1 : 0);
        return test::runExpander(
            [this](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room,
                   uint16_t last) { return lzwExpand(in, inCount, out, room, block.data(), last); },
            packed, feeding);
    }

    struct Call {
        uint16_t result;
        uint16_t consumed;
        std::vector<uint8_t> written;
        uint16_t resumePoint;
    };
    Call call(const uint8_t* input, uint16_t count, uint16_t room, uint16_t last) {
        std::vector<uint8_t> out(room);
        uint16_t inCount = count;
        uint16_t outCount = room;
        const uint16_t result = lzwExpand(input, &inCount, out.data(), &outCount, block.data(), last);
        out.resize(outCount);
        return {result, inCount, out, state().resumePoint};
    }
};

TEST_F(LzwExpanderTest, FixtureLaysOutCodesLikeTheWorkedExample) {
    EXPECT_EQ(CodePacker().put({65, 66, 257, 259}).bytes(), WORKED_METHOD9);
    EXPECT_EQ(CodePacker().put({65, 144, 5, 66}).bytes(), WORKED_METHOD8);
}

struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    Member member;
    std::vector<uint8_t> expected;
};

TEST_F(LzwExpanderTest, DecodesInAnyPieces) {
    const std::vector<uint8_t> abcdefgh = textBytes("ABCDEFGH");
    auto fullGroupAndOneByte = CodePacker().put({65, 66, 67, 68, 69, 70, 71, 72}).bytes();
    fullGroupAndOneByte.push_back(0xFF);
    auto workedAndZero = WORKED_METHOD9;
    workedAndZero.push_back(0x00);

    const std::vector<Case> cases = {
        {"method 9 worked example", WORKED_METHOD9, METHOD9, textBytes("ABABABA")},
        {"byte behind the last code is a code", workedAndZero, METHOD9,
         {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x00}},
        {"partial code dropped", {0x41, 0x84, 0x04, 0x1C}, METHOD9, textBytes("ABAB")},
        {"single byte after a full group holds no code", fullGroupAndOneByte, METHOD9, abcdefgh},
        {"empty", {}, METHOD9, {}},
        {"single byte", {0x41}, METHOD9, {}},
        {"method 8 worked example", WORKED_METHOD8, {13, true}, textBytes("AAAAAB")},
        {"repeat copies the last plain byte", CodePacker().put({0x41, 0x90, 0x00, 0x90, 0x03}).bytes(),
         {12, true}, {0x41, 0x90, 0x41, 0x41}},
        {"marker and count in one code's string",
         CodePacker().put({0x41, 0x90, 0x03, 258, 0x42}).bytes(), {12, true},
         // 258 is 90 03: two more copies of A
         {0x41, 0x41, 0x41, 0x41, 0x41, 0x42}},
        {"method 9 passes the marker", CodePacker().put({0x90, 0x05}).bytes(), METHOD9, {0x90, 0x05}},
        {"code above nextFree", CodePacker().put({65, 66, 300}).bytes(), METHOD9, textBytes("ABBB")},
        // 259 makes entry 258 and becomes previousCode; 260 then finds both
        // codes unassigned, and the walk of 259 would never end.
        {"code past nextFree after one past it ends the member",
         CodePacker().put({65, 66, 259, 260, 67, 68}).bytes(), METHOD9, textBytes("ABBB")},
        {"both codes above nextFree end the member",
         CodePacker().put({65, 66, 300, 67, 301, 302, 65, 66}).bytes(), METHOD9,
         textBytes("ABBBCCC")},
        {"clear mid-group", CodePacker().put({65, 256}).skipRestOfGroup(9).put({66}).bytes(), METHOD9,
         textBytes("AB")},
        {"width 8 makes no entries", CodePacker().put({65, 257}).bytes(), {8, false}, textBytes("AAA")},
        {"width 0 makes no entries", CodePacker().put({65, 257}).bytes(), {0, false}, textBytes("AAA")},
    };
    test::forCasesAndFeedings(test::MemberSize::Small, cases, [&](const Case& c, const Feeding& feeding) {
        const ExpansionRun run = expand(c.packed, c.member, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, c.expected);
    });
}

TEST_F(LzwExpanderTest, WorkedExampleCountsAndResumePoints) {
    const auto& packed = WORKED_METHOD9;

    lzwInit(block.data(), 13, 0);
    Call whole = call(packed.data(), 5, 4096, 1);
    EXPECT_EQ(whole.result, 1);
    EXPECT_EQ(whole.consumed, 5);
    EXPECT_EQ(whole.written, textBytes("ABABABA"));

    // One byte per call: the group is carried until the last byte comes.
    lzwInit(block.data(), 13, 0);
    for (uint16_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Call c = call(packed.data() + i, 1, 4096, 0);
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.consumed, 1);
        EXPECT_TRUE(c.written.empty());
        EXPECT_EQ(c.resumePoint, LZW_RESUME_CARRY);
    }
    const Call lastByte = call(packed.data() + 4, 1, 4096, 1);
    EXPECT_EQ(lastByte.result, 1);
    EXPECT_EQ(lastByte.consumed, 1);
    EXPECT_EQ(lastByte.written, textBytes("ABABABA"));

    // Three bytes of room: the group is handed over again until it is done.
    lzwInit(block.data(), 13, 0);
    const Call first = call(packed.data(), 5, 3, 1);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.consumed, 0);
    EXPECT_EQ(first.written, textBytes("ABA"));
    EXPECT_EQ(first.resumePoint, LZW_RESUME_EMIT_STRING);
    const Call second = call(packed.data(), 5, 3, 1);
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.consumed, 0);
    EXPECT_EQ(second.written, textBytes("BAB"));
    EXPECT_EQ(second.resumePoint, LZW_RESUME_EMIT_STRING);
    const Call third = call(packed.data(), 5, 3, 1);
    EXPECT_EQ(third.result, 1);
    EXPECT_EQ(third.consumed, 5);
    EXPECT_EQ(third.written, textBytes("A"));
}

TEST_F(LzwExpanderTest, Method8WorkedExampleOwesRepeatsAcrossCalls) {
    lzwInit(block.data(), 13, 1);
    const auto& packed = WORKED_METHOD8;
    const Call first = call(packed.data(), 5, 2, 1);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.written, textBytes("AA"));
    EXPECT_EQ(first.resumePoint, LZW_RESUME_EMIT_REPEAT);
    const Call second = call(packed.data() + first.consumed, uint16_t(5 - first.consumed), 2, 1);
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.written, textBytes("AA"));
    EXPECT_EQ(second.resumePoint, LZW_RESUME_EMIT_REPEAT);
    const size_t offset = first.consumed + second.consumed;
    const Call third = call(packed.data() + offset, uint16_t(5 - offset), 2, 1);
    EXPECT_EQ(third.result, 1);
    EXPECT_EQ(third.written, textBytes("AB"));
}

TEST_F(LzwExpanderTest, EndOfDataAndDamageReportEverythingConsumed) {
    const std::vector<uint8_t> one = {0x41};
    lzwInit(block.data(), 13, 0);
    Call c = call(one.data(), 0, 64, 1);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.consumed, 0);
    EXPECT_TRUE(c.written.empty());

    lzwInit(block.data(), 13, 0);
    c = call(one.data(), 1, 64, 1);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.consumed, 1);
    EXPECT_TRUE(c.written.empty());

    // A full group, then its trailing byte alone in the last call.
    const auto group = CodePacker().put({65, 66, 67, 68, 69, 70, 71, 72}).bytes();
    lzwInit(block.data(), 13, 0);
    c = call(group.data(), 9, 64, 0);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.consumed, 9);
    EXPECT_EQ(c.written, textBytes("ABCDEFGH"));
    EXPECT_EQ(c.resumePoint, LZW_RESUME_CARRY);
    const std::vector<uint8_t> trailing = {0xFF};
    c = call(trailing.data(), 1, 64, 1);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.consumed, 1);
    EXPECT_TRUE(c.written.empty());

    // A carried group completed by an empty last call: once the room runs
    // out, nothing is left to hand over, so the member ends there.
    lzwInit(block.data(), 13, 0);
    c = call(WORKED_METHOD9.data(), 5, 64, 0);
    EXPECT_EQ(c.resumePoint, LZW_RESUME_CARRY);
    EXPECT_EQ(c.consumed, 5);
    c = call(WORKED_METHOD9.data() + 5, 0, 1, 1);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.written, textBytes("A"));

    // The damaged code ends the member although codes follow, and more input.
    const auto damaged = CodePacker().put({65, 66, 300, 67, 301, 302, 65, 66}).bytes();
    lzwInit(block.data(), 13, 0);
    c = call(damaged.data(), static_cast<uint16_t>(damaged.size()), 64, 0);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.consumed, damaged.size());
    EXPECT_EQ(c.written, textBytes("ABBBCCC"));
}

// count byte codes (0, 1, 2, ... modulo 256) of one width.
CodePacker literals(CodePacker packer, unsigned count, unsigned width) {
    for (unsigned i = 0; i < count; ++i) packer.put(i & 0xFF, width);
    return packer;
}
std::vector<uint8_t> literalBytes(unsigned count, std::vector<uint8_t> tail) {
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(i));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// 256 codes of 9 bits fill 32 groups; the 512 codes of 10 bits behind them 64.
TEST_F(LzwExpanderTest, WidthGrowsAtTheMaximumWidthsRules) {
    const CodePacker nine = literals({}, 256, 9);
    const CodePacker ten = literals(nine, 512, 10);
    const std::vector<Case> cases = {
        {"10 bits from the 257th code", CodePacker(nine).put({0x41, 0x42}, 10).bytes(), METHOD9,
         literalBytes(256, {0x41, 0x42})},
        {"11 bits from the 769th code", CodePacker(ten).put({0x41, 0x42}, 11).bytes(), {11, false},
         literalBytes(768, {0x41, 0x42})},
        {"width 10 stays at 10", CodePacker(ten).put({0x41, 0x42}, 10).bytes(), {10, false},
         literalBytes(768, {0x41, 0x42})},
        // 512 is not an entry: the dictionary stopped at 511.
        {"width 9 reads 10 bits but makes no entry", CodePacker(ten).put({0x41, 512}, 10).bytes(),
         {9, false}, literalBytes(768, {0x41, 0x41, 0x41})},
        {"width 8 stays at 9 bits", literals({}, 300, 9).bytes(), {8, false}, literalBytes(300, {})},
    };
    test::forCasesAndFeedings(test::MemberSize::Small, cases, [&](const Case& c, const Feeding& feeding) {
        const ExpansionRun run = expand(c.packed, c.member, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, c.expected);
    });
}

// Damaged streams can chain an entry into itself. Entry 259 gets the prefix
// 300 before 300 exists; entry 300 is then made with the prefix 259.
TEST_F(LzwExpanderTest, PrefixLoopEndsTheMember) {
    CodePacker packer;
    packer.put({65, 66, 300, 65});
    for (unsigned i = 0; i < 39; ++i) packer.put(0x30 + i % 10, 9);
    packer.put({259, 66});
    const std::vector<uint8_t> beforeLoop = packer.bytes();
    packer.put({300, 65, 66});
    const std::vector<uint8_t> withLoop = packer.bytes();

    test::forEachFeeding(test::MemberSize::Small, [&](const std::string&, const Feeding& feeding) {
        std::fill(block.begin(), block.end(), 0);
        const ExpansionRun expected = expand(beforeLoop, METHOD9, feeding);
        std::fill(block.begin(), block.end(), 0);
        const ExpansionRun run = expand(withLoop, METHOD9, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.packedConsumed, withLoop.size());
    });
}

// A code one above the next free code is taken as the last string and its
// first byte, and as previousCode it then equals nextFree: the entry that
// the next code makes points at itself. Walking it must end the member as
// any loop does, whatever part of the expander walks it.
TEST_F(LzwExpanderTest, EntryThatPointsAtItselfEndsTheMember) {
    // 259 while nextFree is 258: B and B; entry 258 = (66, 'B'). Then 65
    // makes entry 259 = (259, 'A'), which the second 259 walks.
    const auto packed = CodePacker().put({65, 66, 259, 65, 259, 66, 67}).bytes();
    test::forEachFeeding(test::MemberSize::Small, [&](const std::string&, const Feeding& feeding) {
        const ExpansionRun run = expand(packed, METHOD9, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, textBytes("ABBBA"));
        EXPECT_EQ(run.packedConsumed, packed.size());
    });
}

// The block may hold anything another member left; a walk that leads out of
// the tables ends the member instead of reading beyond them.
TEST_F(LzwExpanderTest, WalkIntoLeftoversOutsideTheTableEndsTheMember) {
    const auto packed = CodePacker().put({65, 66, 300, 65, 259, 66}).bytes();
    for (const uint8_t leftover : {0x7F, 0xFF, 0x20}) {
        SCOPED_TRACE(int(leftover));
        std::fill(block.begin(), block.end(), leftover);
        const ExpansionRun run = expand(packed, METHOD9, test::wholeFeeding());
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, textBytes("ABBBA"));
    }
}

// The independent implementation's archives. One block serves every member,
// as in a real run, so leftovers of earlier members lie in it.
TEST_F(LzwExpanderTest, CorpusExpandsByteForByte) {
    for (const char* folder : {"method8-width9", "method8-width10", "method8-width11",
                               "method8-width12", "method8-width13", "method9"}) {
        const std::vector<uint8_t> archive =
            test::readFileBytes(test::corpusPath(std::string(folder) + "/archive.bin"));
        const pack::ArchiveListing listing = pack::readArchive(archive);
        ASSERT_TRUE(listing.problem.empty()) << folder << ": " << listing.problem;
        ASSERT_FALSE(listing.records.empty());
        test::forEachFeeding(test::MemberSize::Large, [&](const std::string&, const Feeding& feeding) {
            for (const auto& record : listing.records) {
                const std::string name = record.header.name;
                SCOPED_TRACE(std::string(folder) + "/" + name);
                std::span<const uint8_t> packed = record.packed;
                Member member = METHOD9;
                if (record.header.method == 8) {
                    ASSERT_FALSE(packed.empty());
                    member = {packed[0], true};
                    packed = packed.subspan(1);
                } else {
                    ASSERT_EQ(record.header.method, 9);
                }
                const ExpansionRun run = expand(packed, member, feeding);
                EXPECT_TRUE(run.finished);
                EXPECT_EQ(run.output, test::readFileBytes(test::corpusPath("expected/" + name)));
                EXPECT_EQ(pack::crcOf(run.output), record.header.crc);
            }
        });
    }
}

}  // namespace
}  // namespace vx
