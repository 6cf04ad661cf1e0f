// The recycling search of the adaptive expander, sixteen counters a step
// with SSE2: the forms the fast path uses on x86-64. Each must find what the
// byte-by-byte recycleSlot (adaptive_recycling.h) finds and leave the
// counters as it does; tests/adaptive_recycling_test.cpp and
// fuzz/fuzz_recycling.cpp compare them. Not built with
// VELDORAX_PLAIN_EXPANDERS or on other processors.
#pragma once

#if defined(__x86_64__) && !defined(VELDORAX_PLAIN_EXPANDERS)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "expanders/adaptive_state.h"

namespace vx {

// The counters go sixteen a step, in the table's blocks of sixteen (the
// first block holds the unused slot 0, the last one ends with the table):
// a search mostly stops in the block where the last one stopped, and a load
// of the block that the last search stored takes it straight from that store.
static_assert(ADAPTIVE_SLOTS % 16 == 0);

alignas(16) inline constexpr uint8_t ZEROS_THEN_ONES[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Sixteen bytes from 15 - lane on hold 2 or 3 in that lane alone: what turns
// a counter passed down from 1 (now 0), or from 0 (now 255), into 2.
inline constexpr uint8_t TWO_AT[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr uint8_t THREE_AT[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The same over two blocks: sixteen bytes from 31 - lane (first block) or
// 47 - lane (second) on.
inline constexpr uint8_t TWO_AT_32[63] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
inline constexpr uint8_t THREE_AT_32[63] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
// Sixteen bytes from 32 - end (first block) or 48 - end (second) on: all
// ones in the lanes before end of the two.
alignas(16) inline constexpr uint8_t ONES_THEN_ZEROS[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __m128i loadBlock(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline unsigned lanesEqual(__m128i counters, uint8_t value) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(counters, _mm_set1_epi8(static_cast<char>(value)))));
}
// All ones in lanes from..to-1, zero elsewhere; 0 <= from <= to <= 16.
inline __m128i lanes(unsigned from, unsigned to) {
    return _mm_andnot_si128(loadBlock(ZEROS_THEN_ONES + 16 - to),
                            loadBlock(ZEROS_THEN_ONES + 16 - from));
}

// Where a search stopped and the slot it found.
struct Recycled {
    unsigned stop;
    unsigned slot;
};

// The search past the first block without a 1 from first on, block by
// block (adaptive_recycling_sse2.cpp). Out of line, and with the position by
// value, so that its callers keep theirs in a register.
Recycled searchOnward(uint8_t* usage, unsigned start);

inline unsigned recycleSlotOnward(uint8_t* usage, unsigned& position) {
    const Recycled found = searchOnward(usage, position);
    position = found.stop;
    return found.slot;
}

inline unsigned recycleSlotByBlock(uint8_t* usage, unsigned& position) {
    const unsigned first = position >= ADAPTIVE_MAX_CODE ? 1 : position + 1;
    const unsigned skip = first & 15u;
    uint8_t* const block = usage + (first - skip);
    const __m128i counters = loadBlock(block);
    // The start entry lies before first: the search ends only at a 1 within
    // these sixteen and the next.
    unsigned ahead = lanesEqual(counters, 1) >> skip;
    unsigned zeros = lanesEqual(counters, 0) >> skip;
    if (__builtin_expect(ahead != 0, 1)) {
        const auto stop = static_cast<unsigned>(__builtin_ctz(ahead));
        // Every counter before the 1 is 0 or above 1: the slot is the first 0
        // on the way, or else the 1.
        zeros &= (1u << stop) - 1;
        const unsigned slot = zeros != 0 ? static_cast<unsigned>(__builtin_ctz(zeros)) : stop;
        const uint8_t* const toTwo = (zeros != 0 ? THREE_AT : TWO_AT) + 15 - skip - slot;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block),
                         _mm_add_epi8(_mm_add_epi8(counters, lanes(skip, skip + stop + 1)),
                                      loadBlock(toTwo)));
        position = first + stop;
        return first + slot;
    }
    if (first - skip + 16 >= ADAPTIVE_SLOTS) return recycleSlotOnward(usage, position);
    // On into the next sixteen, all of these passed down by 1.
    const __m128i next = loadBlock(block + 16);
    ahead = lanesEqual(next, 1);
    if (ahead == 0) return recycleSlotOnward(usage, position);
    const auto stop = static_cast<unsigned>(__builtin_ctz(ahead));
    const unsigned zerosHere = zeros;
    const unsigned zerosNext = lanesEqual(next, 0) & ((1u << stop) - 1);
    __m128i passed = _mm_add_epi8(counters, lanes(skip, 16));
    __m128i nextPassed = _mm_add_epi8(next, lanes(0, stop + 1));
    unsigned slot;
    if (zerosHere != 0) {
        slot = static_cast<unsigned>(__builtin_ctz(zerosHere));
        passed = _mm_add_epi8(passed, loadBlock(THREE_AT + 15 - skip - slot));
    } else if (zerosNext != 0) {
        slot = 16 - skip + static_cast<unsigned>(__builtin_ctz(zerosNext));
        nextPassed = _mm_add_epi8(nextPassed, loadBlock(THREE_AT + 15 - (slot - 16 + skip)));
    } else {
        slot = 16 - skip + stop;
        nextPassed = _mm_add_epi8(nextPassed, loadBlock(TWO_AT + 15 - stop));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), passed);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 16), nextPassed);
    position = first + 16 - skip + stop;
    return first + slot;
}

// Where literals follow one another, each search begins right behind where
// the last one stopped. The block that it stopped in stays in a register
// with a mask of its counters of 1, and the next search in it stops at the
// next 1 of the mask without waiting for the block to be stored and loaded
// again. A block is held only without counters of 0 (which never arise from
// counters that start at 2 or 4 and stop the search at 1), so the slot is
// always that 1. A walk sets counters behind the register's back: after one,
// the block is forgotten.
class UsageCounters {
public:
    explicit UsageCounters(uint8_t* usage) : usage_(usage) {}

    void forget() { base_ = NONE; }

    unsigned recycle(unsigned& position) {
        const unsigned first = position >= ADAPTIVE_MAX_CODE ? 1 : position + 1;
        const unsigned skip = first & 15u;
        if (first - skip != base_) {
            const __m128i counters = loadBlock(usage_ + (first - skip));
            if (lanesEqual(counters, 0) != 0) {
                base_ = NONE;
                return recycleSlotByBlock(usage_, position);
            }
            base_ = first - skip;
            counters_ = counters;
            ones_ = lanesEqual(counters, 1);
        }
        // The mask is true behind the last stop, where this search begins.
        const unsigned ahead = ones_ >> skip;
        if (__builtin_expect(ahead == 0, 0)) {
            base_ = NONE;
            return recycleSlotByBlock(usage_, position);
        }
        // Every counter on the way is above 1: the 1 is the slot, and goes
        // down to 0 and up to 2.
        const auto stop = static_cast<unsigned>(__builtin_ctz(ahead));
        counters_ = _mm_add_epi8(_mm_add_epi8(counters_, lanes(skip, skip + stop + 1)),
                                 loadBlock(TWO_AT + 15 - skip - stop));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(usage_ + base_), counters_);
        position = first + stop;
        return first + stop;
    }

private:
    static constexpr unsigned NONE = 0x10000;

    uint8_t* usage_;
    unsigned base_ = NONE;
    __m128i counters_ = _mm_setzero_si128();
    unsigned ones_ = 0;
};

// The same search over the two blocks from the one where it begins, without
// a branch on which of them it stops in: where the searches run long enough
// to cross into the next block now and then, that branch is seldom foretold.
inline unsigned recycleSlotOverTwoBlocks(uint8_t* usage, unsigned& position) {
    const unsigned first = position >= ADAPTIVE_MAX_CODE ? 1 : position + 1;
    const unsigned skip = first & 15u;
    uint8_t* const block = usage + (first - skip);
    // The last block has none behind it; the load past it stays in the
    // state block, and what it reads takes no part.
    static_assert(offsetof(AdaptiveState, usageTable) + ADAPTIVE_SLOTS + 16 <=
                  sizeof(AdaptiveState));
    const bool hasNext = first - skip + 16 < ADAPTIVE_SLOTS;
    const __m128i low = loadBlock(block);
    const __m128i high = loadBlock(block + 16);
    const unsigned inNext = hasNext ? 0xFFFF0000u : 0;
    const unsigned ones = (lanesEqual(low, 1) | (lanesEqual(high, 1) << 16 & inNext)) >> skip;
    if (__builtin_expect(ones == 0, 0)) return recycleSlotOnward(usage, position);
    const auto stop = static_cast<unsigned>(__builtin_ctz(ones));
    const unsigned zeros = (lanesEqual(low, 0) | (lanesEqual(high, 0) << 16 & inNext)) >> skip &
                           static_cast<unsigned>((uint64_t{1} << stop) - 1);
    const unsigned slot = zeros != 0 ? static_cast<unsigned>(__builtin_ctz(zeros)) : stop;
    const unsigned end = skip + stop + 1;
    const unsigned at = skip + slot;
    const uint8_t* const toTwo = zeros != 0 ? THREE_AT_32 : TWO_AT_32;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block),
                     _mm_add_epi8(_mm_add_epi8(low, _mm_and_si128(
                                                        loadBlock(ONES_THEN_ZEROS + 32 - end),
                                                        loadBlock(ZEROS_THEN_ONES + 16 - skip))),
                                  loadBlock(toTwo + 31 - at)));
    if (hasNext) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 16),
                         _mm_add_epi8(_mm_add_epi8(high, loadBlock(ONES_THEN_ZEROS + 48 - end)),
                                      loadBlock(toTwo + 47 - at)));
    }
    position = first + stop;
    return first + slot;
}

}  // namespace vx

#endif
