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

// Items are held as one signed value: codes positive, the end item 0, a
// literal byte b as -1 - b (its ones' complement).
struct __attribute__((packed)) AdaptiveWorkRecord {
    uint8_t codeWidth;
    uint16_t widthLimit;
    uint8_t flaggedMode;
    uint16_t highestCode;
    uint16_t firstByte;
    int16_t previousCode;
    int16_t currentCode;
    uint16_t recyclePosition;
    uint16_t stackDepth;
    int16_t codeCount;
    uint16_t historyIndex;
    uint16_t markerSeen;
    uint16_t pendingRepeats;
    uint16_t lastByte;
    // Between items: used low bits of the current byte. Inside a split value
    // the two swap roles: bitPosition holds the bits still needed and
    // bitsToRead the bits gathered.
    uint16_t bitPosition;
    uint16_t flagBit;
    uint16_t bitsToRead;
};

struct __attribute__((packed)) AdaptiveState {
    AdaptiveWorkRecord work;
    uint16_t resumePoint;
    uint8_t decodeStack[ADAPTIVE_STACK_SIZE];
    int16_t prefixTable[ADAPTIVE_SLOTS];
    uint8_t suffixTable[ADAPTIVE_SLOTS];
    uint8_t usageTable[ADAPTIVE_SLOTS];
    uint8_t itemHistory[ITEM_HISTORY_LENGTH];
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
