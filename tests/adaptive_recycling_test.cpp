// The recycling search sixteen counters a step (the fast path's SSE2 forms)
// against the byte-by-byte one, on usage tables that hold the counters the
// search turns on (0, 1 and 255 among them), from starts near both ends of
// the table: the same slot, the same stop and the same counters afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "expanders/adaptive_recycling.h"
#include "expanders/adaptive_state.h"

#if defined(__x86_64__)
#include "expanders/adaptive_recycling_sse2.h"

namespace vx {
namespace {

// A usage table as the state block holds it, with the block's bytes behind
// it, which the search over two blocks may load.
using Usage = std::array<uint8_t, ADAPTIVE_SLOTS + 16>;

// Tables of a few kinds: counters only from some values, runs without a 1,
// or all alike.
Usage makeUsage(std::mt19937& random, unsigned kind) {
    static const std::vector<std::vector<uint8_t>> VALUES = {
        {0, 1, 2, 3, 4, 255}, {2, 3, 4}, {1, 2, 4}, {0, 2, 255}, {1, 255}, {2}, {255}, {0}};
    Usage usage{};
    const std::vector<uint8_t>& values = VALUES[kind % VALUES.size()];
    for (auto& counter : usage) counter = values[random() % values.size()];
    if (kind >= VALUES.size()) {
        // Mostly 2s and 4s as a full table has them, a 1 or a 0 here and there.
        for (auto& counter : usage) {
            const unsigned pick = random() % 64;
            counter = pick == 0 ? 1 : pick == 1 ? 0 : pick < 40 ? 4 : 2;
        }
    }
    return usage;
}

std::vector<unsigned> starts(std::mt19937& random) {
    std::vector<unsigned> all;
    for (unsigned k = 1; k <= 20; ++k) all.push_back(k);
    for (unsigned k = ADAPTIVE_MAX_CODE - 20; k <= ADAPTIVE_MAX_CODE; ++k) all.push_back(k);
    for (int i = 0; i < 10; ++i) all.push_back(1 + random() % ADAPTIVE_MAX_CODE);
    return all;
}

using Search = unsigned (*)(uint8_t*, unsigned&);

TEST(AdaptiveRecycling, EachBlockFormFindsWhatTheScalarSearchFinds) {
    const std::vector<std::pair<std::string, Search>> forms = {
        {"by block", recycleSlotByBlock},
        {"over two blocks", recycleSlotOverTwoBlocks},
        {"onward", recycleSlotOnward},
    };
    std::mt19937 random(7935);
    for (unsigned kind = 0; kind < 10; ++kind) {
        const Usage usage = makeUsage(random, kind);
        for (const unsigned start : starts(random)) {
            Usage expected = usage;
            unsigned expectedStop = start;
            const unsigned expectedSlot = recycleSlot(expected.data(), expectedStop);
            for (const auto& [name, search] : forms) {
                SCOPED_TRACE(name + ", table kind " + std::to_string(kind) + ", start " +
                             std::to_string(start));
                Usage got = usage;
                unsigned stop = start;
                ASSERT_EQ(search(got.data(), stop), expectedSlot);
                ASSERT_EQ(stop, expectedStop);
                ASSERT_TRUE(got == expected);
            }
        }
    }
}

// The held block goes from search to search; a walk (counters set to 4)
// happens behind its back and is followed by forget(), as in the fast path.
TEST(AdaptiveRecycling, HeldBlockFollowsTheScalarSearchThroughASequence) {
    std::mt19937 random(500);
    for (unsigned kind = 0; kind < 10; ++kind) {
        for (const unsigned start : {1u, 7u, ADAPTIVE_MAX_CODE - 3u, unsigned{ADAPTIVE_MAX_CODE}}) {
            SCOPED_TRACE("table kind " + std::to_string(kind) + ", start " + std::to_string(start));
            Usage expected = makeUsage(random, kind);
            Usage got = expected;
            UsageCounters counters(got.data());
            unsigned expectedPosition = start;
            unsigned position = start;
            for (int search = 0; search < 3000; ++search) {
                if (random() % 50 == 0) {
                    for (int i = 0; i < 5; ++i) {
                        const unsigned k = 1 + random() % ADAPTIVE_MAX_CODE;
                        expected[k] = got[k] = USAGE_EXPANDED;
                    }
                    counters.forget();
                }
                ASSERT_EQ(counters.recycle(position), recycleSlot(expected.data(), expectedPosition))
                    << "search " << search;
                ASSERT_EQ(position, expectedPosition) << "search " << search;
                ASSERT_TRUE(got == expected) << "search " << search;
            }
        }
    }
}

}  // namespace
}  // namespace vx

#endif
