#if defined(__x86_64__) && !defined(VELDORAX_PLAIN_EXPANDERS)

#include "expanders/adaptive_recycling_sse2.h"

namespace vx {

Recycled searchOnward(uint8_t* usage, unsigned start) {
    unsigned position = start;
    unsigned first = start >= ADAPTIVE_MAX_CODE ? 1 : start + 1;
    unsigned base = first & ~15u;
    unsigned skip = first & 15u;
    unsigned candidate = 0;
    unsigned smallest = 0x100;
    for (;;) {
        __m128i counters = loadBlock(usage + base);
        // Up to whichever comes first: the block's end, the start entry
        // (once round), or the first 1.
        unsigned end = 16;
        const bool startHere = start - base < 16 && start - base >= skip;
        if (startHere) end = start - base + 1;
        const unsigned atOne = lanesEqual(counters, 1) & ((1u << end) - 1) >> skip << skip;
        if (atOne != 0) end = static_cast<unsigned>(__builtin_ctz(atOne)) + 1;
        const __m128i visited = lanes(skip, end);
        if (atOne != 0) {
            // Every counter before the first 1 is 0 or above 1: the smallest
            // is the first 0 among them, or else that 1.
            const unsigned atZero = lanesEqual(counters, 0) & ((1u << end) - 1) >> skip << skip;
            if (atZero != 0) {
                if (smallest > 0) {
                    smallest = 0;
                    candidate = base + static_cast<unsigned>(__builtin_ctz(atZero));
                }
            } else if (smallest > 1) {
                smallest = 1;
                candidate = base + end - 1;
            }
        } else {
            // Counters not visited read as 0xFF, which no visited one is
            // above; where the smallest is 0xFF they are left out of the
            // lanes that hold it.
            const __m128i seen = _mm_or_si128(counters, _mm_xor_si128(visited, _mm_set1_epi8(-1)));
            __m128i low = _mm_min_epu8(seen, _mm_srli_si128(seen, 8));
            low = _mm_min_epu8(low, _mm_srli_si128(low, 4));
            low = _mm_min_epu8(low, _mm_srli_si128(low, 2));
            low = _mm_min_epu8(low, _mm_srli_si128(low, 1));
            const auto lowest = static_cast<unsigned>(_mm_cvtsi128_si32(low)) & 0xFF;
            if (lowest < smallest) {
                const unsigned visitedLanes = ((1u << end) - 1) >> skip << skip;
                smallest = lowest;
                candidate = base + static_cast<unsigned>(__builtin_ctz(
                                       lanesEqual(seen, static_cast<uint8_t>(lowest)) & visitedLanes));
            }
        }
        // Each visited counter goes down by 1: adding all ones.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(usage + base), _mm_add_epi8(counters, visited));
        if (atOne != 0 || startHere) {
            position = base + end - 1;
            break;
        }
        // The last block ends with the table; the first one begins with slot
        // 0, which is never visited.
        if (base + 16 >= ADAPTIVE_SLOTS) {
            base = 0;
            skip = 1;
        } else {
            base += 16;
            skip = 0;
        }
    }
    usage[candidate] = USAGE_ASSIGNED;
    return {position, candidate};
}

}  // namespace vx

#endif
