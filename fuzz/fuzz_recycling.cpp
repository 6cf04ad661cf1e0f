// The recycling search sixteen counters a step (each SSE2 form) against the
// byte-by-byte one, on usage tables and starts that the input chooses, and
// through a sequence of searches as the fast path makes them: traps when a
// slot, a stop or a counter differs.
#include <array>
#include <cstddef>
#include <cstdint>

#include "expanders/adaptive_recycling.h"
#include "expanders/adaptive_state.h"

#if defined(__x86_64__)
#include "expanders/adaptive_recycling_sse2.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    using namespace vx;
    constexpr size_t HEADER_SIZE = 4;
    if (size <= HEADER_SIZE) return 0;
    // data[0], data[1]: the start, near either end of the table or anywhere;
    // data[2]: how counters are drawn from the rest; data[3]: how many
    // searches; the rest: the counters, over and over, and the searches.
    const unsigned pick = data[0] | data[1] << 8;
    unsigned start = 1 + pick % ADAPTIVE_MAX_CODE;
    if (pick & 0x8000) start = (pick & 1) ? 1 + (pick >> 1 & 15) : ADAPTIVE_MAX_CODE - (pick >> 1 & 15);
    const uint8_t* rest = data + HEADER_SIZE;
    const size_t restSize = size - HEADER_SIZE;
    static const uint8_t CHOSEN[6] = {0, 1, 2, 3, 4, 255};

    // The table and the bytes of the block behind it.
    std::array<uint8_t, ADAPTIVE_SLOTS + 16> expected{};
    for (size_t k = 0; k < expected.size(); ++k) {
        const uint8_t byte = rest[k % restSize];
        switch (data[2] % 3) {
            case 0: expected[k] = byte; break;
            case 1: expected[k] = CHOSEN[byte % 6]; break;
            default: expected[k] = byte % 4 == 0 ? CHOSEN[byte % 6] : (byte & 1 ? 4 : 2); break;
        }
    }
    auto got = expected;
    UsageCounters counters(got.data());
    unsigned expectedPosition = start;
    unsigned position = start;
    const unsigned searches = 1 + data[3] % 64;
    for (unsigned i = 0; i < searches; ++i) {
        const uint8_t op = rest[i % restSize];
        unsigned slot;
        switch (op % 5) {
            case 0:
                counters.forget();
                slot = recycleSlotByBlock(got.data(), position);
                break;
            case 1:
                counters.forget();
                slot = recycleSlotOverTwoBlocks(got.data(), position);
                break;
            case 2:
                counters.forget();
                slot = recycleSlotOnward(got.data(), position);
                break;
            case 3: {
                // A walk behind the held block's back.
                const unsigned k = 1 + (op * 31u + i) % ADAPTIVE_MAX_CODE;
                got[k] = expected[k] = USAGE_EXPANDED;
                counters.forget();
                slot = counters.recycle(position);
                break;
            }
            default: slot = counters.recycle(position); break;
        }
        if (slot != recycleSlot(expected.data(), expectedPosition)) __builtin_trap();
        if (position != expectedPosition || got != expected) __builtin_trap();
    }
#else
    (void)data;
    (void)size;
#endif
    return 0;
}
