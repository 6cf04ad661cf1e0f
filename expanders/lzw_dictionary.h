// The entry that every LZW code makes (step P.5), one routine for the
// machine and the fast path: it also keeps the guard that decides whether
// walks may go unchecked.
#pragma once

#include <cstdint>

#include "expanders/limit_check.h"
#include "expanders/lzw_state.h"

namespace vx {

// The entry for nextFree, from the code before and the first byte of the
// code in hand, while the table is not full; the width grows once nextFree
// passes maxCode, and the next code begins a new group. Int is the width of
// the caller's working values. Returns whether the entry's prefix is stray.
template <typename Int>
inline bool makeEntry(LzwState& s, int previousCode, unsigned firstByte, int tableLimit,
                      int maxWidth, Int& nextFree, Int& codeWidth, Int& maxCode, Int& groupBits) {
    if (nextFree >= tableLimit) return false;
    // The guard at the walk: a prefix at or above the entry's own code is
    // not assigned yet (at the entry itself, a loop already), so that walks
    // through it may never end. Entry 256 is exempt, as no code reaches it.
    const bool stray = nextFree != CLEAR_CODE && static_cast<uint16_t>(previousCode) >= nextFree;
    if (__builtin_expect(stray, 0)) s.strayPrefix = 1;
    checkWithin(nextFree, LZW_TABLE_SIZE);
    s.prefixTable[nextFree] = static_cast<uint16_t>(previousCode);
    s.suffixTable[nextFree] = static_cast<uint8_t>(firstByte);
    ++nextFree;
    if (__builtin_expect(nextFree > maxCode, 0)) {
        ++codeWidth;
        maxCode = static_cast<Int>(codeWidth == maxWidth ? tableLimit : (1 << codeWidth) - 1);
        groupBits = 0;
    }
    return stray;
}

}  // namespace vx
