// How the LZW expander lays out its state in the state block, and where a
// call goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expanders/expander_contract.h"

namespace vx {

inline constexpr int16_t CLEAR_CODE = 256;
inline constexpr uint16_t LZW_TABLE_SIZE = 1u << MAX_CODE_WIDTH;
inline constexpr uint16_t LZW_STACK_SIZE = 8192;
inline constexpr uint16_t LZW_CARRY_SIZE = MAX_CODE_WIDTH;  // one group at the widest
// The suffixes a walk may push: the stack's last byte is left for the
// string's first byte. A longer chain is damage (a loop, or leftovers).
inline constexpr uint16_t LZW_MAX_WALK = LZW_STACK_SIZE - 1;

// The modes of lzwExpand. The first five are its resume points, the values
// stored in resumePoint: each says what the call that stopped there was
// waiting for. The others are passed through within a call, never stored.
enum LzwMode : uint16_t {
    LZW_RESUME_START = 0,        // the member's first input: nextGroup is set from it
    LZW_RESUME_EMIT_STRING = 1,  // room: bytes of a string are still on the decode stack
    LZW_RESUME_EMIT_REPEAT = 2,  // room: copies of lastByte are still owed
    LZW_RESUME_CARRY = 3,        // input: a group was cut off, its bytes so far in carryBytes
    LZW_RESUME_CODE_READY = 4,   // room: currentCode waits to be processed
    LZW_PROCESS_CODE = 5,        // currentCode is processed (step P), room being left
    LZW_NEXT_CODE = 6,           // the next code is read (step R)
};

// How a call moves between the modes (* a resume point, where a call may
// return 0 and the next one begins):
//
//   START* --------------------------------> CODE_READY*
//   CODE_READY* -- no room ----------------> return (1 once the input is used
//                                            up on the last chunk)
//               -- fast path --------------> CODE_READY* | PROCESS_CODE |
//                                            EMIT_STRING* | EMIT_REPEAT* |
//                                            NEXT_CODE
//               -- else -------------------> PROCESS_CODE
//   PROCESS_CODE -- clear code ------------> NEXT_CODE
//                -- damaged code or walk --> return 1
//                -- string pushed ---------> EMIT_STRING*
//   EMIT_STRING*, EMIT_REPEAT* -- room runs out --> EMIT_REPEAT* (copies
//                                            owed) | EMIT_STRING* (bytes left)
//                -- string out ------------> NEXT_CODE
//   NEXT_CODE -- group cut off by the input, not the last chunk --> CARRY*
//             -- last group of one byte or none --> return 1
//             -- code read ----------------> CODE_READY*
//   CARRY* -- group still short, not the last chunk --> CARRY*
//          -- group complete (or the last chunk's rest) --> NEXT_CODE

// The working variables, copied into the call's own storage at entry and
// back before a return with 0.
struct LzwWorkRecord {
    uint16_t stackDepth;       // bytes of the current string still on the decode stack
    uint16_t firstByte;        // the first byte of the string decoded last
    int16_t currentCode;       // the code in hand
    int16_t previousCode;      // the code before it, the prefix of the next entry
    uint16_t lastByte;         // the run-length stage: the latest plain byte
    uint8_t runLength;         // 1 for method 8: strings go through the run-length stage
    uint16_t pendingRepeats;   // the run-length stage: copies of lastByte owed
    uint16_t markerSeen;       // the run-length stage: a marker waits for its count
    int16_t codeWidth;         // bits per code now, 9 up to maxWidth
    int16_t maxCode;           // past this entry the width grows (tableLimit at maxWidth)
    int16_t tableLimit;        // 1 << maxWidth: no entry is made from here on
    int16_t groupBits;         // codes start below this bit of the group (0: a new group next)
    int16_t bitOffset;         // where the next code starts in the group, in bits
    int16_t nextFree;          // the entry the next code makes
    uint16_t groupBytes;       // the group's bytes in the input, counted once the next begins
    const uint8_t* readPointer;  // the byte of the group that the next code starts in
    const uint8_t* nextGroup;    // where the next group begins in the input
};

struct LzwState {
    LzwWorkRecord work;
    uint16_t resumePoint;                   // an LzwMode: where the next call goes on
    uint16_t prefixTable[LZW_TABLE_SIZE];  // each entry's prefix code (a byte: itself)
    uint8_t suffixTable[LZW_TABLE_SIZE];   // each entry's last byte
    // A string is pushed from the top end down, last byte first, so that it
    // lies in order at decodeStack[LZW_STACK_SIZE - stackDepth] and goes out
    // as one block.
    uint8_t decodeStack[LZW_STACK_SIZE];
    uint8_t carryBytes[LZW_CARRY_SIZE];  // a group cut off by the end of a call's input
    uint16_t carryCount;                  // its bytes so far
    uint16_t maxWidth;                    // the member's widest code (method 8: its width byte)
    // 0 while every entry of the member has a prefix below its own code, so
    // that every walk ends at a byte within the stack's size and the fast
    // path may walk without checks. Set for good once a damaged stream makes
    // an entry whose prefix is not assigned yet; from then on every code is
    // processed by the machine, whose walks are bounded and kept inside the
    // table.
    uint16_t strayPrefix;
};

// Host pointers make the record wider than on the original machine; the
// block still has room for it.
static_assert(sizeof(LzwState) <= STATE_BLOCK_SIZE);
// The fast path moves strings eight bytes a move and may read up to seven
// bytes past the stack's end.
static_assert(offsetof(LzwState, decodeStack) + LZW_STACK_SIZE + 7 <= sizeof(LzwState));

// The block begins at offset 0 of its segment, so it is aligned for this.
inline LzwState* lzwStateOf(uint8_t* block) { return reinterpret_cast<LzwState*>(block); }

}  // namespace vx
