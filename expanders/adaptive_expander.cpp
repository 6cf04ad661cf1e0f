#include "expanders/adaptive_expander.h"

#include "expanders/adaptive_state.h"
#include "expanders/expander_contract.h"

namespace vx {

namespace {

// Stages of an item that a call passes through but never stops in, so they
// are never stored as a resume point.
constexpr uint16_t DECODE_VALUE = 7;
constexpr uint16_t FINISH_ITEM = 8;

AdaptiveState& stateOf(uint8_t* state) { return *reinterpret_cast<AdaptiveState*>(state); }

uint16_t widthLimitFor(uint8_t codeWidth, uint8_t flaggedMode) {
    const auto full = static_cast<uint16_t>(1u << codeWidth);
    return flaggedMode ? full : static_cast<uint16_t>(full - SHARED_CODE_OFFSET);
}

// Circular search for the slot a new entry takes once the table is full: the
// first entry with the smallest counter, passing each one down by 1, up to
// the first counter that reaches 0 or once round the table.
uint16_t recycleSlot(AdaptiveState& s, AdaptiveWorkRecord& r) {
    const uint16_t start = r.recyclePosition;
    uint16_t k = start;
    uint16_t candidate = 0;
    uint16_t smallest = 0x100;
    do {
        k = k >= ADAPTIVE_MAX_CODE ? 1 : static_cast<uint16_t>(k + 1);
        if (s.usageTable[k] < smallest) {
            smallest = s.usageTable[k];
            candidate = k;
        }
        --s.usageTable[k];
    } while (s.usageTable[k] != 0 && k != start);
    r.recyclePosition = k;
    return candidate;
}

// Everything after an item's string is out: history, mode, new entry.
void finishItem(AdaptiveState& s, AdaptiveWorkRecord& r) {
    // The first item of a member is not recorded and makes no entry.
    if (r.previousCode == 0) return;

    if (s.itemHistory[r.historyIndex] != 0) --r.codeCount;
    const uint8_t isCode = r.currentCode > 0 ? 1 : 0;
    s.itemHistory[r.historyIndex] = isCode;
    r.codeCount = static_cast<int16_t>(r.codeCount + isCode);
    if (++r.historyIndex == ITEM_HISTORY_LENGTH) r.historyIndex = 0;

    const uint8_t flagged = r.codeCount < SHARED_MODE_THRESHOLD ? 1 : 0;
    if (flagged != r.flaggedMode) {
        r.flaggedMode = flagged;
        r.widthLimit = widthLimitFor(r.codeWidth, r.flaggedMode);
    }

    uint16_t entry;
    if (r.highestCode < ADAPTIVE_MAX_CODE) {
        entry = ++r.highestCode;
        if (r.highestCode >= r.widthLimit) {
            ++r.codeWidth;
            r.widthLimit = widthLimitFor(r.codeWidth, r.flaggedMode);
        }
    } else {
        entry = recycleSlot(s, r);
    }
    s.prefixTable[entry] = r.previousCode;
    s.suffixTable[entry] = static_cast<uint8_t>(r.firstByte);
    s.usageTable[entry] = USAGE_ASSIGNED;
}

// Pushes the current item's string, last byte first. 0 when the chain is
// broken: a slot not assigned in this member (which covers slots past the
// table, as highestCode never exceeds it), or more bytes than the stack holds,
// which is what a loop comes to.
uint16_t pushString(AdaptiveState& s, AdaptiveWorkRecord& r) {
    r.stackDepth = 0;
    int16_t k = r.currentCode;
    if (k > static_cast<int16_t>(r.highestCode)) {
        r.firstByte = 0xFF;
        s.decodeStack[r.stackDepth++] = 0xFF;
        return 1;
    }
    while (k > 0) {
        if (k > static_cast<int16_t>(r.highestCode) || r.stackDepth == ADAPTIVE_SLOTS) return 0;
        s.usageTable[k] = USAGE_EXPANDED;
        s.decodeStack[r.stackDepth++] = s.suffixTable[k];
        k = s.prefixTable[k];
    }
    // A walk that gets here visited distinct slots, at most 7,935 of them,
    // so the literal always fits.
    r.firstByte = static_cast<uint8_t>(-1 - k);
    s.decodeStack[r.stackDepth++] = static_cast<uint8_t>(r.firstByte);
    return 1;
}

}  // namespace

uint16_t adaptiveStateSize() { return sizeof(AdaptiveState); }

void adaptiveInit(uint8_t* state) {
    AdaptiveState& s = stateOf(state);
    AdaptiveWorkRecord& r = s.record;
    r.codeWidth = 1;
    r.widthLimit = 2;
    r.flaggedMode = 1;
    r.highestCode = 0;
    r.previousCode = 0;
    r.recyclePosition = 1;
    r.stackDepth = 0;
    r.codeCount = 0;
    r.historyIndex = 0;
    r.markerSeen = 0;
    // A repeat before any plain byte copies a 0 rather than a leftover.
    r.lastByte = 0;
    r.bitPosition = 0;
    s.resumePoint = RESUME_NEXT_ITEM;
    for (uint16_t i = 0; i < ITEM_HISTORY_LENGTH; ++i) s.itemHistory[i] = 0;
}

uint16_t adaptiveExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                        uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk) {
    AdaptiveState& s = stateOf(state);
    AdaptiveWorkRecord r;
    copyWorkingRecord(&r, &s.record, sizeof r);

    uint8_t mask[9];
    for (uint16_t n = 0; n <= 8; ++n) mask[n] = static_cast<uint8_t>((1u << n) - 1);

    const uint8_t* in = input;
    const uint8_t* const inEnd = input + *inputCount;
    uint8_t* out = output;
    uint8_t* const outEnd = output + *outputRoom;
    const bool last = (lastChunk & 0xFF) != 0;
    uint16_t mode = s.resumePoint;
    uint16_t available = 0;
    uint8_t p = 0;

    for (;;) {
        switch (mode) {
        case RESUME_NEXT_ITEM:
            r.bitsToRead = r.codeWidth;
            mode = r.flaggedMode ? RESUME_FLAG_BIT : RESUME_LOW_BITS;
            break;

        case RESUME_FLAG_BIT:
            if (in == inEnd) goto needInput;
            r.flagBit = (*in >> r.bitPosition) & 1;
            if (r.flagBit == 0) r.bitsToRead = 8;
            if (++r.bitPosition == 8) {
                r.bitPosition = 0;
                ++in;
            }
            mode = RESUME_LOW_BITS;
            [[fallthrough]];

        case RESUME_LOW_BITS:
            if (in == inEnd) goto needInput;
            available = static_cast<uint16_t>(8 - r.bitPosition);
            if (available > r.bitsToRead) {
                r.currentCode = static_cast<int16_t>((*in >> r.bitPosition) & mask[r.bitsToRead]);
                r.bitPosition = static_cast<uint16_t>(r.bitPosition + r.bitsToRead);
                mode = DECODE_VALUE;
                break;
            }
            r.currentCode = static_cast<int16_t>(*in++ >> r.bitPosition);
            r.bitPosition = static_cast<uint16_t>(r.bitsToRead - available);  // still needed
            r.bitsToRead = available;                                          // gathered
            mode = r.bitPosition == 0 ? DECODE_VALUE : RESUME_MIDDLE_BYTE;
            break;

        case RESUME_MIDDLE_BYTE:
            if (r.bitPosition >= 8) {
                if (in == inEnd) goto needInput;
                r.currentCode = static_cast<int16_t>(r.currentCode | (*in++ << r.bitsToRead));
                r.bitsToRead = static_cast<uint16_t>(r.bitsToRead + 8);
                r.bitPosition = static_cast<uint16_t>(r.bitPosition - 8);
                if (r.bitPosition == 0) {
                    mode = DECODE_VALUE;
                    break;
                }
            }
            mode = RESUME_HIGH_BITS;
            [[fallthrough]];

        case RESUME_HIGH_BITS:
            if (in == inEnd) goto needInput;
            // The byte stays current; bitPosition, the bits still needed, is
            // now the number of its low bits used.
            r.currentCode = static_cast<int16_t>(r.currentCode |
                                                 ((*in & mask[r.bitPosition]) << r.bitsToRead));
            mode = DECODE_VALUE;
            [[fallthrough]];

        case DECODE_VALUE:
            if (!r.flaggedMode) {
                r.currentCode = static_cast<int16_t>(r.currentCode - SHARED_CODE_OFFSET);
            } else if (r.flagBit == 0) {
                r.currentCode = static_cast<int16_t>(-1 - r.currentCode);
            }
            if (r.currentCode == END_CODE) goto memberComplete;
            if (!pushString(s, r)) goto memberComplete;
            r.pendingRepeats = 0;
            mode = RESUME_EMIT_STRING;
            [[fallthrough]];

        case RESUME_EMIT_STRING:
        case RESUME_EMIT_REPEAT:
            for (;;) {
                while (r.pendingRepeats != 0) {
                    if (out == outEnd) {
                        mode = RESUME_EMIT_REPEAT;
                        goto suspend;
                    }
                    *out++ = static_cast<uint8_t>(r.lastByte);
                    --r.pendingRepeats;
                }
                if (r.stackDepth == 0) break;
                if (out == outEnd) {
                    mode = RESUME_EMIT_STRING;
                    goto suspend;
                }
                p = s.decodeStack[--r.stackDepth];
                if (r.markerSeen) {
                    r.markerSeen = 0;
                    if (p == 0) {
                        *out++ = REPEAT_MARKER;
                    } else {
                        r.pendingRepeats = static_cast<uint16_t>(p - 1);
                    }
                } else if (p == REPEAT_MARKER) {
                    r.markerSeen = 1;
                } else {
                    *out++ = p;
                    r.lastByte = p;
                }
            }
            mode = FINISH_ITEM;
            [[fallthrough]];

        case FINISH_ITEM:
            finishItem(s, r);
            r.previousCode = r.currentCode;
            mode = RESUME_NEXT_ITEM;
            if (out == outEnd) {
                if (in == inEnd && last) goto memberComplete;
                goto suspend;
            }
            break;

        default:
            // No call stores any other value; treat the member as over.
            goto memberComplete;
        }
    }

needInput:
    // The partly read item of a last chunk is dropped.
    if (last) goto memberComplete;
suspend:
    s.resumePoint = mode;
    copyWorkingRecord(&s.record, &r, sizeof r);
    *inputCount = static_cast<uint16_t>(in - input);
    *outputRoom = static_cast<uint16_t>(out - output);
    return 0;

memberComplete:
    // Every byte handed over counts as consumed; *inputCount stays as it is.
    *outputRoom = static_cast<uint16_t>(out - output);
    return 1;
}

}  // namespace vx
