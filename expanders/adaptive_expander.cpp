// The adaptive expander as a resumable machine: one mode per resume point
// (see AdaptiveMode), the working record copied in once at entry and out
// once before a return with 0. The fast path (adaptive_fast.cpp) takes over
// from RESUME_NEXT_ITEM while its conditions hold; the machine does all the
// rest, and everything when VELDORAX_PLAIN_EXPANDERS is defined.
#include "expanders/adaptive_expander.h"

#include "expanders/adaptive_dictionary.h"
#include "expanders/adaptive_fast.h"
#include "expanders/adaptive_recycling.h"
#include "expanders/adaptive_state.h"
#include "expanders/expander_contract.h"
#include "expanders/fast_path_switch.h"
#include "expanders/limit_check.h"
#include "expanders/run_length_stage.h"

namespace vx {

namespace {

// Step 6: the current item's string pushed from the top end of the stack
// down, last byte first, so that it lies in order at
// decodeStack[ADAPTIVE_STACK_SIZE - stackDepth]. 0 when the chain is broken: a
// slot not assigned in this member (which covers slots past the table, as
// highestCode never exceeds it), or more bytes than the stack holds, which
// is what a loop comes to.
uint16_t pushString(AdaptiveState& s, AdaptiveWorkRecord& w) {
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_STACK_SIZE;
    w.stackDepth = 0;
    int16_t k = w.currentCode;
    if (k > static_cast<int16_t>(w.highestCode)) {
        w.firstByte = 0xFF;
        stackEnd[-1] = 0xFF;
        w.stackDepth = 1;
        return 1;
    }
    while (k > 0) {
        if (k > static_cast<int16_t>(w.highestCode) || w.stackDepth == ADAPTIVE_STACK_SIZE) return 0;
        checkWithin(k, ADAPTIVE_SLOTS);
        s.usageTable[k] = USAGE_EXPANDED;
        checkWithin(w.stackDepth, ADAPTIVE_STACK_SIZE);
        stackEnd[-1 - w.stackDepth++] = s.suffixTable[k];
        k = s.prefixTable[k];
    }
    // A walk that gets here visited distinct slots, at most 7,935 of them,
    // so the literal always fits.
    w.firstByte = static_cast<uint8_t>(-1 - k);
    checkWithin(w.stackDepth, ADAPTIVE_STACK_SIZE);
    stackEnd[-1 - w.stackDepth++] = static_cast<uint8_t>(w.firstByte);
    return 1;
}

// Steps 8 to 10, once the whole string is out: history, layout, new entry.
// The record is packed, so its fields pass through locals.
void finishItem(AdaptiveState& s, AdaptiveWorkRecord& w) {
    // The first item of a member is not recorded and makes no entry.
    if (w.previousCode == 0) return;

    unsigned historyIndex = w.historyIndex;
    int codeCount = w.codeCount;
    recordItem(s, historyIndex, codeCount, w.currentCode > 0 ? 1u : 0u);
    w.historyIndex = static_cast<uint16_t>(historyIndex);
    w.codeCount = static_cast<int16_t>(codeCount);
    const unsigned flagged = layoutFor(codeCount);
    if (flagged != w.flaggedMode) {
        w.flaggedMode = static_cast<uint8_t>(flagged);
        w.widthLimit = widthLimitFor(w.codeWidth, w.flaggedMode);
    }

    unsigned entry;
    if (w.highestCode < ADAPTIVE_MAX_CODE) {
        unsigned highestCode = w.highestCode;
        unsigned codeWidth = w.codeWidth;
        unsigned widthLimit = w.widthLimit;
        entry = takeNextSlot(s, highestCode, codeWidth, widthLimit, w.flaggedMode);
        w.highestCode = static_cast<uint16_t>(highestCode);
        w.codeWidth = static_cast<uint8_t>(codeWidth);
        w.widthLimit = static_cast<uint16_t>(widthLimit);
    } else {
        unsigned position = w.recyclePosition;
        entry = recycleSlot(s.usageTable, position);
        w.recyclePosition = static_cast<uint16_t>(position);
    }
    setEntry(s, entry, w.previousCode, w.firstByte);
}

}  // namespace

uint16_t adaptiveStateSize() { return sizeof(AdaptiveState); }

void adaptiveInit(uint8_t* state) {
    AdaptiveState& s = *adaptiveStateOf(state);
    AdaptiveWorkRecord& w = s.work;
    w.codeWidth = 1;
    w.widthLimit = 2;
    w.flaggedMode = 1;
    w.highestCode = 0;
    w.previousCode = 0;
    w.recyclePosition = 1;
    w.stackDepth = 0;
    w.codeCount = 0;
    w.historyIndex = 0;
    w.markerSeen = 0;
    // A repeat before any plain byte copies a 0 rather than a leftover.
    w.lastByte = 0;
    w.bitPosition = 0;
    s.resumePoint = RESUME_NEXT_ITEM;
    for (uint16_t i = 0; i < ITEM_HISTORY_LENGTH; ++i) s.itemHistory[i] = 0;
}

uint16_t adaptiveExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                        uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk) {
    AdaptiveState& s = *adaptiveStateOf(state);
    // mask[n]: the low n bits of a byte.
    uint8_t mask[9];
    for (uint16_t n = 0; n <= 8; ++n) mask[n] = static_cast<uint8_t>((1u << n) - 1);

    AdaptiveWorkRecord w;
    copyWorkingRecord(&w, &s.work, sizeof w);
    const bool last = (lastChunk & 0xFF) != 0;
    const uint16_t handed = *inputCount;
    // The current byte, the first not yet consumed (its low bitPosition bits
    // may be used), and how many bytes from it on are left.
    const uint8_t* in = input;
    unsigned remaining = handed;
    uint8_t* out = output;
    unsigned room = *outputRoom;
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_STACK_SIZE;
    uint16_t mode = s.resumePoint;

    for (;;) {
        switch (mode) {
            case RESUME_NEXT_ITEM:
                // Step 11's test; a call begins with room.
                if (room == 0) {
                    if (remaining == 0 && last) goto memberComplete;
                    goto suspend;
                }
#ifndef VELDORAX_PLAIN_EXPANDERS
                if (remaining >= ADAPTIVE_FAST_INPUT && fastPathsAllowed) {
                    mode = adaptiveFast(s, w, in, remaining, out, room);
                    break;
                }
#endif
                // Step 1.
                w.bitsToRead = w.codeWidth;
                mode = w.flaggedMode ? RESUME_FLAG_BIT : RESUME_LOW_BITS;
                break;

            case RESUME_FLAG_BIT:
                if (remaining == 0) goto needInput;
                w.flagBit = (*in >> w.bitPosition) & 1;
                if (w.flagBit == 0) w.bitsToRead = 8;
                if (++w.bitPosition == 8) {
                    w.bitPosition = 0;
                    ++in;
                    --remaining;
                }
                mode = RESUME_LOW_BITS;
                [[fallthrough]];

            case RESUME_LOW_BITS: {
                // Step 2.
                if (remaining == 0) goto needInput;
                const auto available = static_cast<uint16_t>(8 - w.bitPosition);
                if (available > w.bitsToRead) {
                    w.currentCode = static_cast<int16_t>((*in >> w.bitPosition) & mask[w.bitsToRead]);
                    w.bitPosition = static_cast<uint16_t>(w.bitPosition + w.bitsToRead);
                    mode = ADAPTIVE_DECODE_VALUE;
                    break;
                }
                w.currentCode = static_cast<int16_t>(*in >> w.bitPosition);
                ++in;
                --remaining;
                const unsigned needed = w.bitsToRead - available;
                setBitsStillNeeded(w, needed);
                setBitsGathered(w, available);
                mode = needed == 0 ? ADAPTIVE_DECODE_VALUE : RESUME_MIDDLE_BYTE;
                break;
            }

            case RESUME_MIDDLE_BYTE:
                // Step 3, when 8 bits or more are still needed.
                if (bitsStillNeeded(w) >= 8) {
                    if (remaining == 0) goto needInput;
                    w.currentCode = static_cast<int16_t>(w.currentCode | (*in << bitsGathered(w)));
                    ++in;
                    --remaining;
                    setBitsGathered(w, bitsGathered(w) + 8);
                    setBitsStillNeeded(w, bitsStillNeeded(w) - 8);
                    if (bitsStillNeeded(w) == 0) {
                        mode = ADAPTIVE_DECODE_VALUE;
                        break;
                    }
                }
                mode = RESUME_HIGH_BITS;
                [[fallthrough]];

            case RESUME_HIGH_BITS:
                // Step 4: the byte stays current; bitPosition, the bits still
                // needed, is now the number of its low bits used.
                if (remaining == 0) goto needInput;
                w.currentCode = static_cast<int16_t>(
                    w.currentCode | ((*in & mask[bitsStillNeeded(w)]) << bitsGathered(w)));
                mode = ADAPTIVE_DECODE_VALUE;
                [[fallthrough]];

            case ADAPTIVE_DECODE_VALUE:
                // Steps 5 and 6.
                if (!w.flaggedMode) {
                    w.currentCode = static_cast<int16_t>(w.currentCode - SHARED_CODE_OFFSET);
                } else if (w.flagBit == 0) {
                    w.currentCode = static_cast<int16_t>(-1 - w.currentCode);
                }
                if (w.currentCode == END_CODE) goto memberComplete;
                if (!pushString(s, w)) goto memberComplete;
                w.pendingRepeats = 0;
                mode = RESUME_EMIT_STRING;
                break;

            case RESUME_EMIT_REPEAT:
            case RESUME_EMIT_STRING: {
                // Step 7: the string popped through the run-length stage,
                // copies still owed first. In locals while bytes are stored
                // to the output, which could otherwise be taken to change
                // the record.
                RunLengthValues stage{w.markerSeen, w.lastByte, w.pendingRepeats};
                const uint8_t* const rest =
                    runLengthOut(stackEnd - w.stackDepth, stackEnd, out, room, stage);
                w.stackDepth = static_cast<uint16_t>(stackEnd - rest);
                w.markerSeen = static_cast<uint16_t>(stage.markerSeen);
                w.lastByte = static_cast<uint16_t>(stage.lastByte);
                w.pendingRepeats = static_cast<uint16_t>(stage.pendingRepeats);
                if (w.pendingRepeats != 0) {
                    mode = RESUME_EMIT_REPEAT;
                    goto suspend;
                }
                if (w.stackDepth != 0) {
                    mode = RESUME_EMIT_STRING;
                    goto suspend;
                }
                mode = ADAPTIVE_FINISH_ITEM;
                [[fallthrough]];
            }

            case ADAPTIVE_FINISH_ITEM:
                // Steps 8 to 11; the room is tested as the next item begins.
                finishItem(s, w);
                w.previousCode = w.currentCode;
                mode = RESUME_NEXT_ITEM;
                break;

            case ADAPTIVE_MEMBER_DONE:
            default:
                // No call stores any other value; the member is over.
                goto memberComplete;
        }
    }

needInput:
    // The partly read item of a last chunk is dropped.
    if (last) goto memberComplete;
suspend:
    s.resumePoint = mode;
    copyWorkingRecord(&s.work, &w, sizeof w);
    *inputCount = static_cast<uint16_t>(handed - remaining);
    *outputRoom = static_cast<uint16_t>(out - output);
    return 0;

memberComplete:
    // Every byte handed over counts as consumed; *inputCount stays as it is.
    *outputRoom = static_cast<uint16_t>(out - output);
    return 1;
}

}  // namespace vx
