// The item history and the entries of the adaptive expander (steps 8 to 10),
// one set of routines for the machine and the fast path, as lzw_dictionary.h
// is for LZW. Each takes the working values by reference, whatever their
// width: the record's fields in the machine, plain locals in the fast path.
#pragma once

#include <cstdint>
#include <type_traits>

#include "expanders/adaptive_state.h"
#include "expanders/limit_check.h"

namespace vx {

// The first slot number that codeWidth bits no longer hold in the layout:
// in the shared one, literals take the values below SHARED_CODE_OFFSET.
inline uint16_t widthLimitFor(unsigned codeWidth, unsigned flaggedMode) {
    const auto full = static_cast<uint16_t>(1u << codeWidth);
    return flaggedMode ? full : static_cast<uint16_t>(full - SHARED_CODE_OFFSET);
}

// Step 8: the item (a code or not) into the history of the latest
// ITEM_HISTORY_LENGTH items, codeCount kept as the codes among them.
inline void recordItem(AdaptiveState& s, auto& historyIndex, auto& codeCount, unsigned isCode) {
    checkWithin(historyIndex, ITEM_HISTORY_LENGTH);
    codeCount = static_cast<std::remove_cvref_t<decltype(codeCount)>>(
        codeCount + static_cast<int>(isCode) - s.itemHistory[historyIndex]);
    s.itemHistory[historyIndex] = static_cast<uint8_t>(isCode);
    historyIndex = historyIndex + 1u == ITEM_HISTORY_LENGTH ? 0 : historyIndex + 1u;
}

// Step 9: the layout that the history asks for, 1 (flagged) while codes are
// fewer than SHARED_MODE_THRESHOLD of the latest items.
inline unsigned layoutFor(int codeCount) { return codeCount < SHARED_MODE_THRESHOLD ? 1u : 0u; }

// Step 10 while the table grows: the next slot, and one bit more once the
// slots reach the width's limit.
inline unsigned takeNextSlot(AdaptiveState& s, auto& highestCode, auto& codeWidth,
                             auto& widthLimit, unsigned flaggedMode) {
    const unsigned entry = ++highestCode;
    checkWithin(entry, ADAPTIVE_SLOTS);
    if (highestCode >= widthLimit) {
        ++codeWidth;
        widthLimit = widthLimitFor(codeWidth, flaggedMode);
    }
    s.usageTable[entry] = USAGE_ASSIGNED;
    return entry;
}

// The new entry: the previous item, then the current string's first byte.
inline void setEntry(AdaptiveState& s, unsigned entry, int previousCode, unsigned firstByte) {
    checkWithin(entry - 1, ADAPTIVE_MAX_CODE);  // slot 0 is never an entry
    s.prefixTable[entry] = static_cast<int16_t>(previousCode);
    s.suffixTable[entry] = static_cast<uint8_t>(firstByte);
}

}  // namespace vx
