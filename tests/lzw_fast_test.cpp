// Without a run-length stage, a code for the last string plus its first
// byte (as long runs give, code after code) is copied from the output
// written just before it. That string must lie whole in the same call's
// room: these runs cross calls at every point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expanders/lzw_expander.h"
#include "expanders/lzw_state.h"
#include "packer/lzw_encoder.h"
#include "tests/support/expander_harness.h"
#include "tests/support/feeding_table.h"

namespace vx {
namespace {

// Runs from one byte to longer than the widest room, a few values, with
// single other bytes between some of them.
std::vector<uint8_t> runs() {
    std::vector<uint8_t> data;
    const uint8_t values[] = {0x41, 0x00, 0x90, 0xFF};
    unsigned length = 1;
    for (unsigned i = 0; i < 120; ++i) {
        data.insert(data.end(), length, values[i % 4]);
        if (i % 3 == 0) data.push_back(static_cast<uint8_t>(i));
        length = length * 3 / 2 + 1;
        if (length > 9000) length = 1 + i % 7;
    }
    return data;
}

TEST(LzwFast, RunsCopiedFromEarlierOutputComeOutWholeInAnyPieces) {
    const std::vector<uint8_t> data = runs();
    const std::vector<uint8_t> packed = pack::packMethod9(data);
    std::vector<uint8_t> block(lzwStateSize());
    const LzwState& state = *lzwStateOf(block.data());

    test::forEachFeeding(test::MemberSize::Large, [&](const std::string&, const test::Feeding& feeding) {
        lzwInit(block.data(), 13, 0);
        const test::ExpansionRun run = test::runExpander(
            [&](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room, uint16_t last) {
                const uint16_t result = lzwExpand(in, inCount, out, room, block.data(), last);
                // Between codes nothing is left on the stack, however long
                // the string that went out last.
                if (result == 0 && (state.resumePoint == LZW_RESUME_CARRY ||
                                    state.resumePoint == LZW_RESUME_CODE_READY)) {
                    EXPECT_EQ(state.work.stackDepth, 0);
                }
                return result;
            },
            packed, feeding);
        EXPECT_TRUE(run.finished);
        EXPECT_TRUE(run.output == data) << "output differs";
    });
}

}  // namespace
}  // namespace vx
