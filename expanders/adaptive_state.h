// Method 10: the layout of the adaptive expander's state in the state block,
// byte for byte, the constants of its packed format, and where a call goes
// on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expanders/expander_contract.h"

namespace vx {

inline constexpr int16_t END_CODE = 0;
inline constexpr uint16_t ADAPTIVE_MAX_CODE = 0x1EFF;              // 7,935 entries
inline constexpr uint16_t ADAPTIVE_SLOTS = ADAPTIVE_MAX_CODE + 1;  // slot 0 unused
// As long as the table: a walk without a loop visits each slot once at most.
inline constexpr uint16_t ADAPTIVE_STACK_SIZE = ADAPTIVE_SLOTS;
inline constexpr uint16_t ITEM_HISTORY_LENGTH = 500;
inline constexpr int16_t SHARED_MODE_THRESHOLD = 375;
// In shared mode literals take the values below this one and codes sit above it.
inline constexpr uint16_t SHARED_CODE_OFFSET = 256;

// Usage counters: set on assignment and whenever an entry takes part in an expansion.
inline constexpr uint8_t USAGE_ASSIGNED = 2;
inline constexpr uint8_t USAGE_EXPANDED = 4;

// The modes of adaptiveExpand. The first seven are its resume points, the
// values stored in resumePoint: each says what the call that stopped there
// was waiting for. The others are passed through within a call, never
// stored.
enum AdaptiveMode : uint16_t {
    RESUME_NEXT_ITEM = 0,     // room: the next item begins (step 1)
    RESUME_FLAG_BIT = 1,      // a byte: the item's flag bit (bitsToRead holds codeWidth)
    RESUME_LOW_BITS = 2,      // a byte: the value's first bits (step 2)
    RESUME_EMIT_STRING = 3,   // room: bytes of the item's string are still on the decode stack
    RESUME_EMIT_REPEAT = 4,   // room: copies of lastByte are still owed
    RESUME_MIDDLE_BYTE = 5,   // a byte: the value's middle 8 bits (step 3)
    RESUME_HIGH_BITS = 6,     // a byte: the value's last bits (step 4)
    ADAPTIVE_DECODE_VALUE = 7,    // the value read is turned into an item and expanded (steps 5, 6)
    ADAPTIVE_FINISH_ITEM = 8,     // the item's string is out: history, layout, new entry (steps 8 to 11)
    ADAPTIVE_MEMBER_DONE = 9,     // the end item or a broken chain: the member is complete
};

// How a call moves between the modes (* a resume point, where a call may
// return 0 and the next one begins):
//
//   NEXT_ITEM* -- no room -------------------> return (1 once the input is
//                                              used up on the last chunk)
//              -- fast path -----------------> NEXT_ITEM* | EMIT_STRING* |
//                                              EMIT_REPEAT* | MEMBER_DONE
//              -- flagged layout ------------> FLAG_BIT*
//              -- shared layout -------------> LOW_BITS*
//   FLAG_BIT* -------------------------------> LOW_BITS*
//   LOW_BITS* -- value within the byte ------> DECODE_VALUE
//             -- value goes on --------------> MIDDLE_BYTE* | DECODE_VALUE
//   MIDDLE_BYTE* -- 8 bits or more needed ---> DECODE_VALUE | HIGH_BITS*
//                -- fewer -------------------> HIGH_BITS*
//   HIGH_BITS* ------------------------------> DECODE_VALUE
//   DECODE_VALUE -- end item, broken chain --> return 1
//                -- string pushed -----------> EMIT_STRING*
//   EMIT_STRING*, EMIT_REPEAT* -- room runs out --> EMIT_REPEAT* (copies
//                                              owed) | EMIT_STRING* (bytes left)
//                -- string out --------------> FINISH_ITEM
//   FINISH_ITEM -----------------------------> NEXT_ITEM*
// Waiting for a byte on the last chunk ends the member (return 1): the
// partly read item is dropped.

// Items are held as one signed value: codes positive, the end item 0, a
// literal byte b as -1 - b (its ones' complement).
struct __attribute__((packed)) AdaptiveWorkRecord {
    uint8_t codeWidth;         // bits of a code's value now, 1 up to MAX_CODE_WIDTH
    uint16_t widthLimit;       // the slot number at which the width grows (widthLimitFor)
    uint8_t flaggedMode;       // 1: the flagged layout (a flag bit per item), 0: the shared one
    uint16_t highestCode;      // the highest slot assigned in this member
    uint16_t firstByte;        // the first byte of the current item's string
    int16_t previousCode;      // the item before, the prefix of the next entry (0: none yet)
    int16_t currentCode;       // the item in hand
    uint16_t recyclePosition;  // where the next recycling search starts
    uint16_t stackDepth;       // bytes of the item's string still on the decode stack
    int16_t codeCount;         // codes among the latest ITEM_HISTORY_LENGTH items
    uint16_t historyIndex;     // the history's slot for the next item
    uint16_t markerSeen;       // the run-length stage: a marker waits for its count
    uint16_t pendingRepeats;   // the run-length stage: copies of lastByte owed
    uint16_t lastByte;         // the run-length stage: the latest plain byte
    // Between items: used low bits of the current byte. Inside a split value
    // the two swap roles: bitPosition holds the bits still needed and
    // bitsToRead the bits gathered (bitsStillNeeded, bitsGathered below).
    uint16_t bitPosition;
    uint16_t flagBit;          // the item's flag bit (flagged layout): 1 a code, 0 a literal
    uint16_t bitsToRead;       // the value's width: codeWidth, or 8 for a literal
};

// bitPosition and bitsToRead inside a split value (RESUME_MIDDLE_BYTE,
// RESUME_HIGH_BITS), by what they hold there.
inline unsigned bitsStillNeeded(const AdaptiveWorkRecord& w) { return w.bitPosition; }
inline void setBitsStillNeeded(AdaptiveWorkRecord& w, unsigned bits) {
    w.bitPosition = static_cast<uint16_t>(bits);
}
inline unsigned bitsGathered(const AdaptiveWorkRecord& w) { return w.bitsToRead; }
inline void setBitsGathered(AdaptiveWorkRecord& w, unsigned bits) {
    w.bitsToRead = static_cast<uint16_t>(bits);
}

struct __attribute__((packed)) AdaptiveState {
    AdaptiveWorkRecord work;
    uint16_t resumePoint;                      // an AdaptiveMode: where the next call goes on
    uint8_t decodeStack[ADAPTIVE_STACK_SIZE];  // a string, pushed from the top end down
    int16_t prefixTable[ADAPTIVE_SLOTS];       // each entry's prefix item (a literal: negative)
    uint8_t suffixTable[ADAPTIVE_SLOTS];       // each entry's last byte
    uint8_t usageTable[ADAPTIVE_SLOTS];        // each entry's counter for recycling
    uint8_t itemHistory[ITEM_HISTORY_LENGTH];  // 1 for each code among the latest items
};

static_assert(sizeof(AdaptiveWorkRecord) == 32);
static_assert(offsetof(AdaptiveState, decodeStack) == 34);
static_assert(offsetof(AdaptiveState, prefixTable) == 7970);
static_assert(offsetof(AdaptiveState, itemHistory) == 39714);
static_assert(sizeof(AdaptiveState) == 40214);
static_assert(sizeof(AdaptiveState) <= STATE_BLOCK_SIZE);

// The block begins at offset 0 of its segment; the layout is packed.
inline AdaptiveState* adaptiveStateOf(uint8_t* block) {
    return reinterpret_cast<AdaptiveState*>(block);
}

}  // namespace vx
