// The run-length stage's fast form against its plain form: on strings thick
// with markers and counts, from any state of the stage, into any room, the
// same bytes out, the same bytes taken and the same values after.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "expanders/run_length_stage.h"
#include "expanders/string_out.h"

namespace vx {
namespace {

// Bytes taken, bytes written and the stage's three values afterwards; two forms agree only when
// all of these match.
struct Outcome {
    size_t taken;
    std::vector<uint8_t> written;
    RunLengthValues stage;

    bool operator==(const Outcome& other) const {
        return taken == other.taken && written == other.written &&
               stage.markerSeen == other.stage.markerSeen &&
               stage.lastByte == other.stage.lastByte &&
               stage.pendingRepeats == other.stage.pendingRepeats;
    }
};

// Lets gtest print both sides when an ASSERT_EQ on Outcome fails.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "taken " << o.taken << ", wrote " << o.written.size() << ", marker "
              << o.stage.markerSeen << ", last " << o.stage.lastByte << ", owed "
              << o.stage.pendingRepeats;
}

// The reference run: the written count is how far runLengthOut moved at, the taken count is the
// input pointer it returns, and stage comes back as the call left it.
Outcome plain(const std::vector<uint8_t>& bytes, unsigned room, RunLengthValues stage) {
    std::vector<uint8_t> out(room);
    uint8_t* at = out.data();
    const uint8_t* rest = runLengthOut(bytes.data(), bytes.data() + bytes.size(), at, room, stage);
    out.resize(static_cast<size_t>(at - out.data()));
    return {static_cast<size_t>(rest - bytes.data()), out, stage};
}

// As the fast paths call it: an input chunk of exactly its size, or a
// string at the end of a stack that seven bytes of the block follow.
template <bool ReadsPast>
Outcome stretches(const std::vector<uint8_t>& bytes, unsigned room, RunLengthValues stage) {
    std::vector<uint8_t> in(bytes);
    // With ReadsPast the input is padded with seven marker bytes beyond its end pointer, so any
    // read there that changed the result would show as a mismatch.
    if (ReadsPast) in.resize(bytes.size() + 7, 0x90);
    std::vector<uint8_t> out(room);
    // sendStretches hands the new state back in StringSent instead of changing stage.
    const StringSent sent =
        sendStretches<ReadsPast>(in.data(), in.data() + bytes.size(), out.data(), room,
                                 stage.markerSeen, stage.lastByte, stage.pendingRepeats);
    out.resize(static_cast<size_t>(sent.out - out.data()));
    return {static_cast<size_t>(sent.rest - in.data()), out,
            {sent.markerSeen, sent.lastByte, sent.pendingRepeats}};
}

Outcome string(const std::vector<uint8_t>& bytes, unsigned room, RunLengthValues stage) {
    std::vector<uint8_t> stack(bytes);
    stack.resize(bytes.size() + 7, 0x90);
    uint64_t head = 0;
    // The first bytes, up to eight, packed low byte first: bytes 0x01, 0x02 give head 0x0201.
    for (size_t i = std::min<size_t>(bytes.size(), 8); i > 0; --i) head = head << 8 | bytes[i - 1];
    std::vector<uint8_t> out(room);
    uint8_t* at = out.data();
    unsigned left = room;
    const uint8_t* rest = sendString(stack.data(), stack.data() + bytes.size(), head, at, left,
                                     stage.markerSeen, stage.lastByte, stage.pendingRepeats);
    // left must drop by exactly the number of bytes written.
    EXPECT_EQ(left, room - static_cast<unsigned>(at - out.data()));
    out.resize(static_cast<size_t>(at - out.data()));
    return {static_cast<size_t>(rest - stack.data()), out, stage};
}

TEST(StringOut, FastFormsDoWhatThePlainFormDoes) {
    std::mt19937 random(19);
    for (int round = 0; round < 40000; ++round) {
        // Every fourth round may draw an empty string; the rest hold 1 to 40 bytes. One byte in
        // eight is the marker and one in eight is 0, 1 or 2, so escapes and the shortest counts
        // turn up often.
        std::vector<uint8_t> bytes(random() % 40 + (round % 4 == 0 ? 0 : 1));
        for (auto& b : bytes) {
            const unsigned r = random() % 8;
            b = r == 0 ? REPEAT_MARKER : r == 1 ? static_cast<uint8_t>(random() % 3) : static_cast<uint8_t>(random());
        }
        // Room is 1 to 12 or 1 to 300; markerSeen is set in about one round in three, and repeats
        // may be owed in about one in five.
        const unsigned room = 1 + random() % (random() % 2 ? 12 : 300);
        RunLengthValues stage{random() % 3 == 0 ? 1u : 0u, static_cast<unsigned>(random() % 256),
                              random() % 5 == 0 ? static_cast<unsigned>(random() % 400) : 0u};
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << bytes.size()
                                        << " bytes, room " << room);
        const Outcome expected = plain(bytes, room, stage);
        ASSERT_EQ(stretches<true>(bytes, room, stage), expected);
        ASSERT_EQ(stretches<false>(bytes, room, stage), expected);
        // sendString is compared only when no repeats are owed and the string is non-empty.
        if (stage.pendingRepeats == 0 && !bytes.empty()) {
            ASSERT_EQ(string(bytes, room, stage), expected);
        }
    }
}

}  // namespace
}  // namespace vx
