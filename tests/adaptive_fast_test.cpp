// Once the table is full the fast path runs its item loop in either layout,
// finds recycled slots sixteen counters at a time and writes repeats inside
// strings as fills. The encoder keeps a dictionary of its own in step
// with the expander's, so any slip in those paths shows as output that
// differs from the original.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "expanders/adaptive_expander.h"
#include "expanders/expander_contract.h"
#include "packer/adaptive_encoder.h"
#include "tests/support/expander_harness.h"
#include "tests/support/feeding_table.h"

namespace vx {
namespace {

// Stretches of words, where codes win and the shared layout takes over, and
// of random bytes, where literals win and the flagged layout comes back;
// runs of one byte, 0x90 among them, some longer than the room.
std::vector<uint8_t> mixedData() {
    std::mt19937 random(1010);
    const char* words[] = {"the ", "table ", "is ", "full ", "and ", "entries ", "recycle "};
    std::vector<uint8_t> data;
    for (int stretch = 0; stretch < 12; ++stretch) {
        if (stretch % 2 == 0) {
            for (int i = 0; i < 9000; ++i) {
                const std::string word = words[random() % 7];
                data.insert(data.end(), word.begin(), word.end());
            }
        } else {
            for (int i = 0; i < 30000; ++i) data.push_back(static_cast<uint8_t>(random()));
        }
        const uint8_t runByte = stretch % 3 == 0 ? 0x90 : static_cast<uint8_t>(random());
        data.insert(data.end(), 1 + random() % 5000, runByte);
    }
    return data;
}

TEST(AdaptiveFast, FullTableInBothLayoutsComesOutWholeInAnyPieces) {
    const std::vector<uint8_t> data = mixedData();
    pack::AdaptiveEncoderStats stats;
    const std::vector<uint8_t> packed = pack::packMethod10(data, &stats);
    // The fixture reaches what it is for.
    ASSERT_GT(stats.recycledEntries, 10000u);
    ASSERT_GE(stats.switchesToShared, 2u);
    ASSERT_GE(stats.switchesToFlagged, 2u);

    std::vector<uint8_t> block(STATE_BLOCK_SIZE);
    test::forEachFeeding(test::MemberSize::Large, [&](const std::string&, const test::Feeding& feeding) {
        adaptiveInit(block.data());
        const test::ExpansionRun run = test::runExpander(
            [&](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room, uint16_t last) {
                return adaptiveExpand(in, inCount, out, room, block.data(), last);
            },
            packed, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_TRUE(run.output == data) << "output differs";
    });
}

}  // namespace
}  // namespace vx
