/*
 * Tests the adaptive expander on hand-built bit streams and on an independent implementation's
 * archive. Member wraps one state block started by adaptiveInit. It drives adaptiveExpand either
 * through the shared harness under many feedings, or one call at a time so that a test can read
 * the state between calls. StreamBuilder writes items in the flagged and shared layouts and tracks
 * entries and code width as the expander does, so its streams stay in step with it. The cases
 * cover the worked example, end of input, the 0x90 run-length stage, unassigned and looping codes,
 * mode switches and table recycling.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "expanders/adaptive_expander.h"
#include "expanders/adaptive_state.h"
#include "packer/archive_reader.h"
#include "tests/support/expander_harness.h"
#include "tests/support/feeding_table.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::bytesOf;
using test::ExpansionRun;
using test::Feeding;

// Literals 0x41 and 0x42, code 1 (entry 1, 'A' 'B', made by the second item), literals 0x78, 0x90
// and 0x05, then the end item, all in flagged mode. The marker 0x90 with count 5 makes 'x' appear
// five times in all.
const std::vector<uint8_t> workedExample{0x82, 0x08, 0x0D, 0x0F, 0xA4, 0x82, 0x00};
const std::vector<uint8_t> workedOutput = bytesOf("ABABxxxxx");

// A state block of the exact size, full of leftovers, with a member started.
struct Member {
    // Filling with 0xA5 before adaptiveInit makes any field that init leaves unset hold garbage
    // rather than zero.
    std::vector<uint8_t> block = std::vector<uint8_t>(adaptiveStateSize(), 0xA5);

    Member() { adaptiveInit(block.data()); }

    const AdaptiveState& state() const {
        return *reinterpret_cast<const AdaptiveState*>(block.data());
    }

    test::BoundStep step() {
        return [this](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room,
                      uint16_t last) {
            return adaptiveExpand(in, inCount, out, room, block.data(), last);
        };
    }

    struct Call {
        uint16_t result;
        uint16_t consumed;
        std::vector<uint8_t> output;
    };

    // One step on exactly sized copies of the input and the room.
    Call call(std::span<const uint8_t> input, uint16_t room, uint16_t last) {
        // adaptiveExpand reads the offered byte count and room from inCount and outCount and
        // overwrites them with the bytes consumed and written, so out is cut down to what was
        // written.
        std::vector<uint8_t> in(input.begin(), input.end());
        std::vector<uint8_t> out(room);
        auto inCount = static_cast<uint16_t>(in.size());
        uint16_t outCount = room;
        const uint16_t result =
            adaptiveExpand(in.data(), &inCount, out.data(), &outCount, block.data(), last);
        out.resize(outCount);
        return {result, inCount, out};
    }
};

ExpansionRun expand(std::span<const uint8_t> packed, const Feeding& feeding) {
    Member member;
    return test::runExpander(member.step(), packed, feeding);
}

// Lays out items by hand. The test says after which item the mode switches;
// the width follows from the entries as the items are written.
class StreamBuilder {
public:
    // Stay keeps the layout; Share and Flag switch to shared or flagged mode for the items that
    // follow.
    enum class Then { Stay, Share, Flag };

    // Flagged mode writes a 0 flag bit and 8 bits of the byte. Shared mode writes 255 minus the
    // byte in the current width, so values 0 to 255 are literals, 256 is the end item and codes
    // sit above it.
    void literal(uint8_t byte, Then then = Then::Stay) {
        if (shared_) {
            put(255u - byte, width_);
        } else {
            put(0, 1);
            put(byte, 8);
        }
        afterItem(then);
    }

    void code(unsigned value, Then then = Then::Stay) {
        if (shared_) {
            put(value + 256, width_);
        } else {
            put(1, 1);
            put(value, width_);
        }
        afterItem(then);
    }

    // The end item makes no entry and changes no width, so it skips afterItem.
    void end() {
        if (shared_) {
            put(256, width_);
        } else {
            put(1, 1);
            put(0, width_);
        }
    }

    std::vector<uint8_t> bytes() const {
        // Bits fill bytes least significant first: bit i is bit i % 8 of byte i / 8, and the last
        // byte is padded with zeros.
        std::vector<uint8_t> packed((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) {
            packed[i / 8] = static_cast<uint8_t>(packed[i / 8] | bits_[i] << (i % 8));
        }
        return packed;
    }

    unsigned width() const { return width_; }

private:
    void put(unsigned value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) bits_.push_back((value >> i) & 1);
    }

    // The width grows once the entries reach 2 to the width, less 256 in shared mode, because
    // there the values up to 256 belong to literals and the end item.
    unsigned limit() const { return (1u << width_) - (shared_ ? 256 : 0); }

    void afterItem(Then then) {
        // The first item makes no entry, and every later item makes one, so item k makes entry k -
        // 1. A mode switch lands before that item's width check.
        if (items_++ == 0) return;
        if (then != Then::Stay) shared_ = then == Then::Share;
        if (highest_ < ADAPTIVE_MAX_CODE && ++highest_ >= limit()) ++width_;
    }

    std::vector<uint8_t> bits_;
    unsigned width_ = 1;
    bool shared_ = false;
    unsigned items_ = 0;
    unsigned highest_ = 0;
};

TEST(AdaptiveExpander, StateSizeAndWorkedExampleLayout) {
    EXPECT_EQ(adaptiveStateSize(), 40214);
    // Trace: A and B take 9 bits each at width 1, code 1 takes 2 bits, and entry 2 raises the
    // width to 2. After 0x78 and 0x90, entry 4 raises it to 3. Then 0x05 takes 9 bits and the end
    // item 4, for 51 bits in 7 bytes. Byte 0 holds bits 0,1,0,0,0,0,0,1, which is 0x82.
    StreamBuilder items;
    for (uint8_t byte : {0x41, 0x42}) items.literal(byte);
    items.code(1);
    for (uint8_t byte : {0x78, 0x90, 0x05}) items.literal(byte);
    items.end();
    EXPECT_EQ(items.bytes(), workedExample);
}

TEST(AdaptiveExpander, WorkedExampleUnderAnyFeeding) {
    test::forEachFeeding(test::MemberSize::Small, [](const std::string&, const Feeding& feeding) {
        const ExpansionRun run = expand(workedExample, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, workedOutput);
    });
}

TEST(AdaptiveExpander, WorkedExampleCallByCall) {
    {
        SCOPED_TRACE("one call");
        Member member;
        const auto call = member.call(workedExample, 4096, 1);
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.consumed, 7);
        EXPECT_EQ(call.output, workedOutput);
    }
    {
        SCOPED_TRACE("three bytes of room");
        Member member;
        // Three bytes of room run out after the 'A' of code 1's string, so the state records that
        // the rest of that string is still owed.
        const auto call = member.call(workedExample, 3, 1);
        EXPECT_EQ(call.result, 0);
        EXPECT_EQ(call.consumed, 2);  // the third byte is only partly used
        EXPECT_EQ(call.output, bytesOf("ABA"));
        EXPECT_EQ(int{member.state().resumePoint}, RESUME_EMIT_STRING);
    }
    {
        SCOPED_TRACE("one byte per call");
        // Items cross byte boundaries, yet every one-byte call counts its byte as consumed, so the
        // unused bits of a byte must carry over in the state.
        const ExpansionRun run = expand(workedExample, test::bytewiseFeeding());
        ASSERT_EQ(run.steps.size(), 7u);
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(run.steps[i].consumed, 1);
            EXPECT_EQ(run.steps[i].result, i == 6 ? 1 : 0);
        }
    }
}

// A single call with the last chunk: how the member ends.
TEST(AdaptiveExpander, EndOfInput) {
    std::vector<uint8_t> followed = workedExample;
    followed.insert(followed.end(), {0xFF, 0x00, 0x13});
    const std::vector<uint8_t> cut(workedExample.begin(), workedExample.end() - 1);
    // Eight literals fill nine bytes exactly.
    StreamBuilder eight;
    for (uint8_t byte : bytesOf("12345678")) eight.literal(byte);
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
        uint16_t room;
        std::vector<uint8_t> output;
    };
    // 0x01 is a 1 flag and a zero code of width 1, the end item alone; 0x82 holds only 8 of the
    // first literal's 9 bits. The last case fills its 8 bytes of room just as the bits run out,
    // and still must report the end rather than 0.
    const std::vector<Case> cases{
        {"no packed bytes", {}, 4096, {}},
        {"end item alone", {0x01}, 4096, {}},
        {"cut inside the end item", cut, 4096, workedOutput},
        {"bytes behind the end item", followed, 4096, workedOutput},
        {"cut inside the first item", {0x82}, 4096, {}},
        {"room used up as the input ends", eight.bytes(), 8, bytesOf("12345678")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Member member;
        const auto call = member.call(c.packed, c.room, 1);
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.consumed, c.packed.size());
        EXPECT_EQ(call.output, c.output);
    }
}

TEST(AdaptiveExpander, RunLengthStage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> literals;
        std::vector<uint8_t> output;
    };
    // After the 0x90 marker, count 0 writes 0x90 itself, and count n writes n - 1 more copies of
    // the last byte that a count of 0 did not write. So in the first case, count 3 adds two 'a',
    // not two 0x90. A marker with no count is dropped, and with no byte before it the copies are
    // 0.
    const std::vector<Case> cases{
        {"count 0 writes the marker, a repeat copies the byte before it",
         {'a', 0x90, 0x00, 0x90, 0x03},
         {'a', 0x90, 'a', 'a'}},
        {"count 1 adds nothing", {'b', 0x90, 0x01, 'c'}, bytesOf("bc")},
        {"marker just before the end item", {'c', 0x90}, bytesOf("c")},
        {"repeat before any plain byte copies 0", {0x90, 0x03, 'd'}, {0, 0, 'd'}},
    };
    test::forCasesAndFeedings(test::MemberSize::Small, cases, [](const Case& c, const Feeding& feeding) {
        StreamBuilder items;
        for (uint8_t byte : c.literals) items.literal(byte);
        items.end();
        EXPECT_EQ(expand(items.bytes(), feeding).output, c.output);
    });
}

TEST(AdaptiveExpander, MarkerAndCountInTheStringsOfTwoCodes) {
    // Entries: 1 = "y" 0x90, 2 = 0x90 0x05, 3 = 0x05 "y". Code 1 ends in the
    // marker, code 3 begins with its count.
    StreamBuilder items;
    // The run-length stage works on the bytes that codes yield, so one item may hold the marker
    // and another its count. Code 1 yields 'y' 0x90, and code 3 yields 0x05 'y', which makes four
    // more 'y' before the last one.
    for (uint8_t byte : {0x79, 0x90, 0x05, 0x79}) items.literal(byte);
    items.code(1);
    items.code(3);
    items.end();
    const std::vector<uint8_t> expected = bytesOf("y" "yyyy" "y" "y" "yyyy" "y");
    test::forEachFeeding(test::MemberSize::Small, [&](const std::string&, const Feeding& feeding) {
        EXPECT_EQ(expand(items.bytes(), feeding).output, expected);
    });
}

TEST(AdaptiveExpander, RepeatOwedWhenTheRoomRunsOut) {
    StreamBuilder items;
    for (uint8_t byte : {0x7A, 0x90, 200}) items.literal(byte);
    items.end();
    const std::vector<uint8_t> packed = items.bytes();
    Member member;
    // Room 51 holds the 'z' and 50 of its 199 further copies; the other 149 stay owed in the state
    // and come out first on the next call.
    const auto first = member.call(packed, 51, 1);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.output, std::vector<uint8_t>(51, 'z'));
    EXPECT_EQ(int{member.state().resumePoint}, RESUME_EMIT_REPEAT);
    EXPECT_EQ(int{member.state().work.pendingRepeats}, 149);
    const auto rest = std::span(packed).subspan(first.consumed);
    const auto second = member.call(rest, 4096, 1);
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(second.output, std::vector<uint8_t>(149, 'z'));
}

TEST(AdaptiveExpander, UnassignedCodesYield0xFF) {
    // Code 1 before any entry exists is 0xFF; it then becomes the prefix of
    // entry 2 while entry 1 = ('A', 0xFF).
    StreamBuilder items;
    items.literal('A');
    items.code(1);
    items.code(1);
    // Code 3 is read by item 4, which itself makes entry 3, so it is unassigned too and yields
    // 0xFF.
    items.code(3);
    items.end();
    EXPECT_EQ(expand(items.bytes(), test::wholeFeeding()).output,
              (std::vector<uint8_t>{'A', 0xFF, 'A', 0xFF, 0xFF}));
}

TEST(AdaptiveExpander, ChainThroughAnUnassignedSlotEndsTheMember) {
    StreamBuilder items;
    for (uint8_t byte : {'A', 'B', 'C', 'D', 'E'}) items.literal(byte);
    items.code(7);  // unassigned: 0xFF, and the prefix of entry 6
    items.literal('F');
    items.code(6);  // 6 = (7, 'F'), and slot 7 is not assigned
    items.literal('G');
    items.end();
    Member member;
    const std::vector<uint8_t> packed = items.bytes();
    // With last 0 the unassigned link still ends the member: result 1, every byte consumed, and
    // nothing written for code 6 or 'G'.
    const auto call = member.call(packed, 4096, 0);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.consumed, packed.size());
    EXPECT_EQ(call.output, (std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 0xFF, 'F'}));
}

TEST(AdaptiveExpander, ModeSwitchesAtTheThreshold) {
    // Items 3 to 127 are literals and 128 to 502 codes, so the item that
    // makes 375 codes among the last 500 is 502, which also makes entry 501.
    // 125 literals in shared mode then push out only literals; the next one
    // pushes out the first code.
    StreamBuilder items;
    std::vector<uint8_t> expected;
    auto literal = [&](uint8_t byte, StreamBuilder::Then then = StreamBuilder::Then::Stay) {
        items.literal(byte, then);
        expected.push_back(byte);
    };
    literal('A');
    literal('B');
    // Letters here and item % 251 below (1 to 126) stay off 0x90, so the run-length stage leaves
    // every literal as it is.
    for (int item = 3; item <= 127; ++item) literal(static_cast<uint8_t>('a' + item % 26));
    for (int item = 128; item <= 502; ++item) {
        items.code(1, item == 502 ? StreamBuilder::Then::Share : StreamBuilder::Then::Stay);
        expected.insert(expected.end(), {'A', 'B'});
    }
    // Entry 501 fits 9 bits in flagged mode, but the switch to shared mode after item 502 makes
    // 501 >= 512 - 256, so the width steps to 10 with limit 768.
    ASSERT_EQ(items.width(), 10u);
    for (int item = 503; item <= 628; ++item) {
        literal(static_cast<uint8_t>(item % 251),
                item == 628 ? StreamBuilder::Then::Flag : StreamBuilder::Then::Stay);
    }
    literal('Z');
    items.code(1);
    expected.insert(expected.end(), {'A', 'B'});
    items.end();
    const std::vector<uint8_t> packed = items.bytes();

    struct Stop {
        size_t outputSoFar;  // room is offered up to here
        int flaggedMode;
        int codeWidth;
        int widthLimit;
        int highestCode;
        int codeCount;
    };
    // Each stop's room ends at an item's last output byte, so the call returns 0 at an item
    // boundary. highestCode is the item number less one, and codeCount counts codes among the last
    // 500 items.
    const std::vector<Stop> stops{
        {125 + 2 + 374 * 2, 1, 9, 512, 500, 374},  // after item 501
        {125 + 2 + 375 * 2, 0, 10, 768, 501, 375},  // after item 502
        {125 + 2 + 375 * 2 + 125, 0, 10, 768, 626, 375},
        {125 + 2 + 375 * 2 + 126, 1, 10, 1024, 627, 374},  // after item 628
    };
    Member member;
    std::vector<uint8_t> output;
    size_t consumed = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.outputSoFar);
        const auto call = member.call(std::span(packed).subspan(consumed),
                                      static_cast<uint16_t>(stop.outputSoFar - output.size()), 1);
        ASSERT_EQ(call.result, 0);
        consumed += call.consumed;
        output.insert(output.end(), call.output.begin(), call.output.end());
        const AdaptiveWorkRecord& r = member.state().work;
        EXPECT_EQ(int{member.state().resumePoint}, RESUME_NEXT_ITEM);
        EXPECT_EQ(int{r.flaggedMode}, stop.flaggedMode);
        EXPECT_EQ(int{r.codeWidth}, stop.codeWidth);
        EXPECT_EQ(int{r.widthLimit}, stop.widthLimit);
        EXPECT_EQ(int{r.highestCode}, stop.highestCode);
        EXPECT_EQ(int{r.codeCount}, stop.codeCount);
    }
    const auto last = member.call(std::span(packed).subspan(consumed), 4096, 1);
    EXPECT_EQ(last.result, 1);
    output.insert(output.end(), last.output.begin(), last.output.end());
    EXPECT_EQ(output, expected);
    EXPECT_EQ(expand(packed, test::randomFeeding(11, 40, 1, 64)).output, expected);
}

uint8_t letter(int item) { return static_cast<uint8_t>('a' + item % 26); }

TEST(AdaptiveExpander, FirstRecyclingSearch) {
    // 7,936 items fill the table; the 7,937th item's entry takes a slot.
    struct Case {
        const char* name;
        int codeTwoAtItem;  // 0: every counter is still 2
        uint16_t slot;
    };
    const std::vector<Case> cases{{"no entry expanded", 0, 2},
                                  {"entry 2 expanded", 100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder items;
        std::vector<uint8_t> expected;
        for (int item = 1; item <= 7937; ++item) {
            // Item 100 becomes code 2, entry 'c' 'd' made by item 3, which adds one use to entry
            // 2's counter.
            if (item == c.codeTwoAtItem) {
                items.code(2);
                expected.insert(expected.end(), {letter(2), letter(3)});
            } else {
                items.literal(letter(item));
                expected.push_back(letter(item));
            }
        }
        const size_t throughFirstSearch = expected.size();
        ASSERT_EQ(items.width(), 13u);
        items.code(c.slot);
        expected.insert(expected.end(), {letter(7936), letter(7937)});
        items.end();
        const std::vector<uint8_t> packed = items.bytes();

        Member member;
        // Room up to item 7,937's output stops the first call just after the first search, so its
        // results can be read from the state.
        const auto first =
            member.call(packed, static_cast<uint16_t>(throughFirstSearch), 1);
        ASSERT_EQ(first.result, 0);
        const AdaptiveState& s = member.state();
        EXPECT_EQ(int{s.work.highestCode}, ADAPTIVE_MAX_CODE);
        EXPECT_EQ(int{s.work.codeWidth}, 13);
        EXPECT_EQ(int{s.work.recyclePosition}, 1);
        // A literal prefix is stored as -1 minus the byte, while a code prefix is stored as the
        // code itself (7934 below). The recycled slot holds item 7,936's letter followed by item
        // 7,937's.
        EXPECT_EQ(int{s.prefixTable[c.slot]}, -1 - letter(7936));
        EXPECT_EQ(s.suffixTable[c.slot], letter(7937));
        EXPECT_EQ(s.usageTable[c.slot], USAGE_ASSIGNED);
        EXPECT_EQ(s.usageTable[1], 1);
        EXPECT_EQ(s.usageTable[ADAPTIVE_MAX_CODE], 1);
        if (c.slot == 3) {
            // Expanding code 2 raised its counter from 2 to 3, so the search passed slot 2 and
            // took slot 3.
            EXPECT_EQ(s.usageTable[2], 3);
        }
        const auto rest = member.call(std::span(packed).subspan(first.consumed), 4096, 1);
        EXPECT_EQ(rest.result, 1);
        std::vector<uint8_t> output = first.output;
        output.insert(output.end(), rest.output.begin(), rest.output.end());
        EXPECT_EQ(output, expected);
    }
}

TEST(AdaptiveExpander, LoopMadeByRecyclingEndsTheMember) {
    // Item k >= 3 is code k - 2, so entry j = (code j - 2, ...): two chains,
    // which items 7,936 and 7,937 walk whole. Every counter is then 4, the
    // first search gives slot 2 to (code 7934, ...), and 2 lies on that
    // chain. From item 378 on there are 375 codes in the history.
    StreamBuilder items;
    items.literal('a');
    items.literal('b');
    size_t before = 2;
    for (unsigned item = 3; item <= 7937; ++item) {
        items.code(item - 2, item == 377 ? StreamBuilder::Then::Share : StreamBuilder::Then::Stay);
        // Item k yields entry k - 2, of 2 + (k - 3) / 2 bytes: 2 bytes for items 3 and 4, 3 for
        // items 5 and 6.
        before += 2 + (item - 3) / 2;  // entry j holds 2 + (j - 1) / 2 bytes
    }
    // Slot 2 now chains through 7934, 7932 and so on back to 2, so expanding it would loop. The
    // member ends there, and neither code 2 nor 'c' adds output.
    items.code(2);
    items.literal('c');
    items.end();
    Member member;
    const ExpansionRun run = test::runExpander(member.step(), items.bytes(), test::wholeFeeding());
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.output.size(), before);
    EXPECT_EQ(int{member.state().prefixTable[2]}, 7934);
}

// The archive of an independent implementation, expanded member after member
// in one state block.
TEST(AdaptiveExpander, CorpusArchive) {
    const std::vector<uint8_t> archive = test::readFileBytes(test::corpusPath("method10/archive.bin"));
    const pack::ArchiveListing listing = pack::readArchive(archive);
    ASSERT_TRUE(listing.problem.empty()) << listing.problem;
    Member member;
    size_t members = 0;
    for (const auto& record : listing.records) {
        if (record.kind != pack::ArchiveRecord::Kind::Member) continue;
        ASSERT_EQ(record.header.method, METHOD_ADAPTIVE);
        ++members;
        const std::string name = record.header.name;
        const std::vector<uint8_t> expected = test::readFileBytes(test::corpusPath("expected/" + name));
        test::forEachFeeding(test::MemberSize::Large, [&](const std::string& feedingName,
                                                          const Feeding& feeding) {
            SCOPED_TRACE(name);
            // One state block serves every member and feeding, so adaptiveInit must reset all that
            // the previous expansion left.
            adaptiveInit(member.block.data());
            // Layout switches are seen from the state between calls; one
            // packed byte per call holds at most one switch.
            unsigned toShared = 0;
            unsigned toFlagged = 0;
            uint8_t mode = 1;
            const auto watched = [&](const uint8_t* in, uint16_t* inCount, uint8_t* out,
                                     uint16_t* room, uint16_t last) {
                const uint16_t result = adaptiveExpand(in, inCount, out, room, member.block.data(), last);
                const uint8_t now = member.state().work.flaggedMode;
                // A change first seen in the call that returns 1 is not counted.
                if (result == 0 && now != mode) ++(now ? toFlagged : toShared);
                mode = now;
                return result;
            };
            const ExpansionRun run = test::runExpander(watched, record.packed, feeding);
            EXPECT_TRUE(run.finished);
            EXPECT_EQ(run.output.size(), expected.size());
            EXPECT_TRUE(run.output == expected);
            if (name == "LONG.TXT" && feedingName == "bytewise room 21") {
                EXPECT_EQ(toShared, 2u);
                EXPECT_EQ(toFlagged, 1u);
            }
        });
    }
    EXPECT_EQ(members, 7u);
}

}  // namespace
}  // namespace vx
