// The LZW expander as a resumable machine: one mode per resume point (see
// LzwMode), the working record copied in once at entry and out once before
// a return with 0. The fast path (lzw_fast.cpp) takes over from
// LZW_RESUME_CODE_READY while its conditions hold; the machine does all the
// rest, and everything when VELDORAX_PLAIN_EXPANDERS is defined.
#include "expanders/lzw_expander.h"

#include "expanders/expander_contract.h"
#include "expanders/fast_path_switch.h"
#include "expanders/limit_check.h"
#include "expanders/lzw_dictionary.h"
#include "expanders/lzw_fast.h"
#include "expanders/lzw_state.h"
#include "expanders/run_length_stage.h"

namespace vx {

uint16_t lzwStateSize() { return static_cast<uint16_t>(sizeof(LzwState)); }

void lzwInit(uint8_t* state, uint16_t maxWidth, uint16_t runLength) {
    LzwState& s = *lzwStateOf(state);
    // Wider members are refused before they get here; the clamp keeps every
    // group within carryBytes and every code within the tables regardless.
    if (maxWidth > MAX_CODE_WIDTH) maxWidth = MAX_CODE_WIDTH;
    LzwWorkRecord& w = s.work;
    w.stackDepth = 0;
    w.firstByte = 0;
    w.currentCode = CLEAR_CODE;
    w.previousCode = 0;
    w.lastByte = 0;
    w.runLength = static_cast<uint8_t>(runLength);
    w.pendingRepeats = 0;
    w.markerSeen = 0;
    w.codeWidth = 9;
    w.maxCode = 0x1FF;
    w.tableLimit = static_cast<int16_t>(1u << maxWidth);
    w.groupBits = 0;
    w.bitOffset = 0;
    w.nextFree = CLEAR_CODE;
    w.groupBytes = 0;
    w.readPointer = nullptr;
    w.nextGroup = nullptr;
    s.resumePoint = LZW_RESUME_START;
    s.maxWidth = maxWidth;
    s.strayPrefix = 0;
    // A byte's entry also holds itself as its prefix, which no code reads,
    // so that the fast path's walk may run on past the end of a chain
    // without a test.
    for (uint16_t b = 0; b < 256; ++b) {
        s.suffixTable[b] = static_cast<uint8_t>(b);
        s.prefixTable[b] = b;
    }
}

uint16_t lzwExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk) {
    LzwState& s = *lzwStateOf(state);
    // mask[n]: the low n bits, which a code takes from its last byte.
    uint8_t mask[9];
    mask[8] = 0xFF;
    for (int n = 8; n > 0; --n) mask[n - 1] = static_cast<uint8_t>(mask[n] >> 1);

    LzwWorkRecord w;
    copyWorkingRecord(&w, &s.work, sizeof w);
    const bool last = (lastChunk & 0xFF) != 0;
    const uint16_t handed = *inputCount;
    // Bytes handed over and not yet consumed: those of the group being read
    // count as consumed only once the next group begins.
    unsigned remaining = handed;
    uint8_t* out = output;
    unsigned room = *outputRoom;
    uint8_t* const stackEnd = s.decodeStack + LZW_STACK_SIZE;
    uint16_t mode = s.resumePoint;

    for (;;) {
        switch (mode) {
            case LZW_RESUME_START:
                w.nextGroup = input;
                mode = LZW_RESUME_CODE_READY;
                [[fallthrough]];

            case LZW_RESUME_CODE_READY:
                // T: the loop test.
                if (room == 0) {
                    if (remaining == 0 && last) goto memberComplete;
                    goto suspend;
                }
#ifndef VELDORAX_PLAIN_EXPANDERS
                if (s.strayPrefix == 0 && fastPathsAllowed) {
                    mode = lzwFast(s, w, remaining, out, room);
                    break;
                }
#endif
                mode = LZW_PROCESS_CODE;
                [[fallthrough]];

            case LZW_PROCESS_CODE: {
                // P: the code in hand, its string pushed last byte first.
                int n = w.currentCode;
                if (n == CLEAR_CODE) {
                    w.nextFree = CLEAR_CODE;
                    w.codeWidth = 9;
                    w.maxCode = 0x1FF;
                    w.groupBits = 0;
                    mode = LZW_NEXT_CODE;
                    break;
                }
                unsigned depth = 0;
                if (n >= w.nextFree) {
                    // Not in the dictionary yet: the last string and its first byte.
                    stackEnd[-1] = static_cast<uint8_t>(w.firstByte);
                    depth = 1;
                    n = w.previousCode;
                    if (n >= w.nextFree) goto memberComplete;  // damaged
                }
                // A damaged stream can chain into a loop or into leftovers of
                // another member: a walk longer than the stack, or one that
                // leaves the table, ends the member like a damaged code.
                while (n >= CLEAR_CODE) {
                    if (depth >= LZW_MAX_WALK) goto memberComplete;
                    checkWithin(n, LZW_TABLE_SIZE);
                    checkWithin(depth, LZW_STACK_SIZE);
                    stackEnd[-1 - static_cast<int>(depth++)] = s.suffixTable[n];
                    n = static_cast<int16_t>(s.prefixTable[n]);
                    if (static_cast<uint16_t>(n) >= LZW_TABLE_SIZE) goto memberComplete;
                }
                checkWithin(n, LZW_TABLE_SIZE);
                checkWithin(depth, LZW_STACK_SIZE);
                w.firstByte = s.suffixTable[n];
                stackEnd[-1 - static_cast<int>(depth++)] = static_cast<uint8_t>(w.firstByte);
                w.stackDepth = static_cast<uint16_t>(depth);
                makeEntry(s, w.previousCode, w.firstByte, w.tableLimit, s.maxWidth, w.nextFree,
                          w.codeWidth, w.maxCode, w.groupBits);
                w.previousCode = w.currentCode;
                mode = LZW_RESUME_EMIT_STRING;
                [[fallthrough]];
            }

            case LZW_RESUME_EMIT_STRING:
            case LZW_RESUME_EMIT_REPEAT:
                // E: the string popped in order, through the run-length stage
                // if it is on, copies still owed first.
                if (w.runLength == 0) {
                    const unsigned now = w.stackDepth < room ? w.stackDepth : room;
                    __builtin_memcpy(out, stackEnd - w.stackDepth, now);
                    out += now;
                    room -= now;
                    w.stackDepth = static_cast<uint16_t>(w.stackDepth - now);
                } else {
                    // In locals while bytes are stored to the output, which
                    // could otherwise be taken to change the record.
                    RunLengthValues stage{w.markerSeen, w.lastByte, w.pendingRepeats};
                    const uint8_t* const rest =
                        runLengthOut(stackEnd - w.stackDepth, stackEnd, out, room, stage);
                    w.stackDepth = static_cast<uint16_t>(stackEnd - rest);
                    w.markerSeen = static_cast<uint16_t>(stage.markerSeen);
                    w.lastByte = static_cast<uint16_t>(stage.lastByte);
                    w.pendingRepeats = static_cast<uint16_t>(stage.pendingRepeats);
                    if (w.pendingRepeats != 0) {
                        mode = LZW_RESUME_EMIT_REPEAT;
                        goto suspend;
                    }
                }
                if (w.stackDepth != 0) {
                    mode = LZW_RESUME_EMIT_STRING;
                    goto suspend;
                }
                mode = LZW_NEXT_CODE;
                break;

            case LZW_NEXT_CODE: {
                // R.1: a new group once this one is read.
                if (w.bitOffset >= w.groupBits) {
                    w.readPointer = w.nextGroup;
                    remaining -= w.groupBytes;
                    unsigned length = static_cast<unsigned>(w.codeWidth);
                    if (remaining < length) {
                        if (!last) {
                            checkWithin(remaining, LZW_CARRY_SIZE);
                            for (unsigned i = 0; i < remaining; ++i) s.carryBytes[i] = w.readPointer[i];
                            s.carryCount = static_cast<uint16_t>(remaining);
                            remaining = 0;
                            mode = LZW_RESUME_CARRY;
                            goto suspend;
                        }
                        // A last group of a single byte holds no code.
                        if (remaining < 2) goto memberComplete;
                        length = remaining;
                    }
                    w.nextGroup = w.readPointer + length;
                    w.groupBytes = static_cast<uint16_t>(length);
                    w.bitOffset = 0;
                    w.groupBits = static_cast<int16_t>(8 * length - static_cast<unsigned>(w.codeWidth) + 1);
                }
                // R.2: the code's bits from two or three bytes.
                const unsigned r = static_cast<unsigned>(w.bitOffset) & 7;
                const uint8_t* p = w.readPointer;
                unsigned code = static_cast<unsigned>(*p++) >> r;
                unsigned got = 8 - r;
                int need = w.codeWidth - static_cast<int>(got);
                if (need >= 8) {
                    code |= static_cast<unsigned>(*p++) << got;
                    got += 8;
                    need -= 8;
                }
                if (need > 0) code |= static_cast<unsigned>(*p & mask[need]) << got;
                w.readPointer = p;
                w.bitOffset = static_cast<int16_t>(w.bitOffset + w.codeWidth);
                w.currentCode = static_cast<int16_t>(code);
                mode = LZW_RESUME_CODE_READY;
                break;
            }

            case LZW_RESUME_CARRY: {
                // G: the group begun in an earlier call completed from this input.
                unsigned length = static_cast<unsigned>(w.codeWidth);
                const unsigned wanted = length - s.carryCount;
                const unsigned take = wanted <= remaining ? wanted : remaining;
                checkWithin(s.carryCount + take, LZW_CARRY_SIZE + 1);
                for (unsigned i = 0; i < take; ++i) s.carryBytes[s.carryCount + i] = input[i];
                w.nextGroup = input + take;
                w.groupBytes = static_cast<uint16_t>(take);
                if (take < wanted) {
                    s.carryCount = static_cast<uint16_t>(s.carryCount + take);
                    if (!last) {
                        remaining = 0;
                        goto suspend;
                    }
                    if (s.carryCount < 2) goto memberComplete;
                    length = s.carryCount;
                }
                w.readPointer = s.carryBytes;
                w.bitOffset = 0;
                w.groupBits = static_cast<int16_t>(8 * length - static_cast<unsigned>(w.codeWidth) + 1);
                // Its first code is read at once: the group has one.
                mode = LZW_NEXT_CODE;
                break;
            }

            default:
                // No call stores any other value; the member is over.
                goto memberComplete;
        }
    }

suspend:
    s.resumePoint = mode;
    copyWorkingRecord(&s.work, &w, sizeof w);
    *inputCount = static_cast<uint16_t>(handed - remaining);
    *outputRoom = static_cast<uint16_t>(out - output);
    return 0;

memberComplete:
    // Every byte handed over counts as consumed, and nothing is stored back.
    *outputRoom = static_cast<uint16_t>(out - output);
    return 1;
}

}  // namespace vx
