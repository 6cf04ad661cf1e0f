#include "expanders/adaptive_expander.h"

#include "expanders/adaptive_recycling.h"
#include "expanders/adaptive_state.h"
#include "expanders/expander_contract.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vx {

namespace {

using adaptive_recycling::recycleSlot;
using adaptive_recycling::recycleSlotWide;
using adaptive_recycling::UsageCounters;

// Stages of an item that a call passes through but never stops in, so they
// are never stored as a resume point.
constexpr uint16_t DECODE_VALUE = 7;
constexpr uint16_t FINISH_ITEM = 8;

AdaptiveState& stateOf(uint8_t* state) { return *reinterpret_cast<AdaptiveState*>(state); }

uint16_t widthLimitFor(unsigned codeWidth, unsigned flaggedMode) {
    const auto full = static_cast<uint16_t>(1u << codeWidth);
    return flaggedMode ? full : static_cast<uint16_t>(full - SHARED_CODE_OFFSET);
}

// The item-level working values in plain locals of the machine's width, for
// the run of whole items: a byte stored to the output could otherwise be
// taken to change the record, and every field would be read again after it.
struct ItemValues {
    unsigned codeWidth;
    unsigned widthLimit;
    unsigned flaggedMode;
    unsigned highestCode;
    unsigned firstByte;
    int previousCode;
    int currentCode;
    unsigned recyclePosition;
    int codeCount;
    unsigned historyIndex;
    unsigned markerSeen;
    unsigned lastByte;
    unsigned bitPosition;

    explicit ItemValues(const AdaptiveWorkRecord& r)
        : codeWidth(r.codeWidth),
          widthLimit(r.widthLimit),
          flaggedMode(r.flaggedMode),
          highestCode(r.highestCode),
          firstByte(r.firstByte),
          previousCode(r.previousCode),
          currentCode(r.currentCode),
          recyclePosition(r.recyclePosition),
          codeCount(r.codeCount),
          historyIndex(r.historyIndex),
          markerSeen(r.markerSeen),
          lastByte(r.lastByte),
          bitPosition(r.bitPosition) {}

    void storeInto(AdaptiveWorkRecord& r) const {
        r.codeWidth = static_cast<uint8_t>(codeWidth);
        r.widthLimit = static_cast<uint16_t>(widthLimit);
        r.flaggedMode = static_cast<uint8_t>(flaggedMode);
        r.highestCode = static_cast<uint16_t>(highestCode);
        r.firstByte = static_cast<uint16_t>(firstByte);
        r.previousCode = static_cast<int16_t>(previousCode);
        r.currentCode = static_cast<int16_t>(currentCode);
        r.recyclePosition = static_cast<uint16_t>(recyclePosition);
        r.codeCount = static_cast<int16_t>(codeCount);
        r.historyIndex = static_cast<uint16_t>(historyIndex);
        r.markerSeen = static_cast<uint16_t>(markerSeen);
        r.lastByte = static_cast<uint16_t>(lastByte);
        r.bitPosition = static_cast<uint16_t>(bitPosition);
    }
};


// Pushes the string of dictionary code item from top down, last byte first,
// marking every entry on its chain as expanded, and gathers its first eight
// bytes in head. Returns the string's first byte, or -1 when the chain is
// broken: a slot above bound (not assigned in this member), or a walk longer
// than the stack, which only a loop makes. A chain without a loop visits at
// most 7,935 entries, so its first byte always fits.
inline int pushCode(AdaptiveState& s, int item, int bound, uint8_t*& top, uint64_t& head) {
    int k = item;
    head = 0;
    while (k > 0) {
        if (k > bound || top == s.decodeStack) return -1;
        s.usageTable[k] = USAGE_EXPANDED;
        const uint8_t b = s.suffixTable[k];
        *--top = b;
        head = (head << 8) | b;
        k = s.prefixTable[k];
    }
    const auto first = static_cast<uint8_t>(-1 - k);
    *--top = first;
    head = (head << 8) | first;
    return first;
}

// Everything after an item's string is out: history, mode, new entry.
template <typename Values>
void finishItem(AdaptiveState& s, Values& r) {
    // The first item of a member is not recorded and makes no entry.
    if (r.previousCode == 0) return;

    if (s.itemHistory[r.historyIndex] != 0) --r.codeCount;
    const uint8_t isCode = r.currentCode > 0 ? 1 : 0;
    s.itemHistory[r.historyIndex] = isCode;
    r.codeCount = r.codeCount + isCode;
    if (++r.historyIndex == ITEM_HISTORY_LENGTH) r.historyIndex = 0;

    const unsigned flagged = r.codeCount < SHARED_MODE_THRESHOLD ? 1 : 0;
    if (flagged != r.flaggedMode) {
        r.flaggedMode = flagged;
        r.widthLimit = widthLimitFor(r.codeWidth, r.flaggedMode);
    }

    unsigned entry;
    if (r.highestCode < ADAPTIVE_MAX_CODE) {
        entry = ++r.highestCode;
        if (r.highestCode >= r.widthLimit) {
            ++r.codeWidth;
            r.widthLimit = widthLimitFor(r.codeWidth, r.flaggedMode);
        }
        s.usageTable[entry] = USAGE_ASSIGNED;
    } else {
        unsigned position = r.recyclePosition;
        entry = recycleSlot(s.usageTable, position);
        r.recyclePosition = position;
    }
    s.prefixTable[entry] = static_cast<int16_t>(r.previousCode);
    s.suffixTable[entry] = static_cast<uint8_t>(r.firstByte);
}

// Pushes the current item's string from the top end of the stack down, last
// byte first, so that it lies in order at decodeStack[ADAPTIVE_SLOTS -
// stackDepth]. 0 when the chain is broken: a slot not assigned in this member
// (which covers slots past the table, as highestCode never exceeds it), or
// more bytes than the stack holds, which is what a loop comes to.
uint16_t pushString(AdaptiveState& s, AdaptiveWorkRecord& r) {
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_SLOTS;
    r.stackDepth = 0;
    int16_t k = r.currentCode;
    if (k > static_cast<int16_t>(r.highestCode)) {
        r.firstByte = 0xFF;
        stackEnd[-1] = 0xFF;
        r.stackDepth = 1;
        return 1;
    }
    while (k > 0) {
        if (k > static_cast<int16_t>(r.highestCode) || r.stackDepth == ADAPTIVE_SLOTS) return 0;
        s.usageTable[k] = USAGE_EXPANDED;
        stackEnd[-1 - r.stackDepth++] = s.suffixTable[k];
        k = s.prefixTable[k];
    }
    // A walk that gets here visited distinct slots, at most 7,935 of them,
    // so the literal always fits.
    r.firstByte = static_cast<uint8_t>(-1 - k);
    stackEnd[-1 - r.stackDepth++] = static_cast<uint8_t>(r.firstByte);
    return 1;
}

// Several bytes are taken in one word, the first of them in its low end.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

constexpr uint64_t EVERY_BYTE_01 = 0x0101010101010101ULL;
constexpr uint64_t EVERY_BYTE_80 = 0x8080808080808080ULL;

enum class ItemRun { Slow, Complete, Suspend, Full };

// count copies of byte at out, with room for them; eight bytes a move where
// the room has seven to spare behind them.
inline uint8_t* fill(uint8_t* out, const uint8_t* outEnd, unsigned byte, unsigned count) {
    if (count <= 32 && out + count + 7 <= outEnd) {
        const uint64_t eight = EVERY_BYTE_01 * byte;
        for (unsigned i = 0; i < count; i += 8) __builtin_memcpy(out + i, &eight, sizeof eight);
    } else {
        __builtin_memset(out, static_cast<int>(byte), count);
    }
    return out + count;
}

// Offset of the first REPEAT_MARKER among the count bytes at from, or a
// value of count or more. Eight bytes a move: the lowest byte that the
// zero-byte test of (word XOR marker) flags is always a true match. May read
// up to seven bytes past the count, which the caller has.
inline unsigned markerAt(const uint8_t* from, unsigned count) {
    for (unsigned i = 0;; i += 8) {
        uint64_t eight;
        __builtin_memcpy(&eight, from + i, sizeof eight);
        const uint64_t x = eight ^ (EVERY_BYTE_01 * REPEAT_MARKER);
        const uint64_t found = (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
        if (found != 0) return i + (static_cast<unsigned>(__builtin_ctzll(found)) >> 3);
        if (i + 8 >= count) return count;
    }
}

// Sends the string at top..stackEnd out, as the step-by-step emission would
// and as far as the room takes it, repeats as fills, and returns where the
// bytes not sent begin (stackEnd once all went out). Like the steps it takes
// no byte once the room is used up, and it leaves a repeat that does not fit
// to them, unread, so that they owe its copies exactly as they would.
// head holds the string's first eight bytes.
__attribute__((noinline)) const uint8_t* sendStretches(const uint8_t* top,
                                                       const uint8_t* stackEnd, uint8_t*& out,
                                                       const uint8_t* outEnd,
                                                       unsigned& markerSeen, unsigned& lastByte);

inline const uint8_t* sendString(const uint8_t* top, const uint8_t* stackEnd, uint64_t head,
                                 uint8_t*& out, const uint8_t* outEnd, unsigned& markerSeen,
                                 unsigned& lastByte) {
    const auto depth = static_cast<unsigned>(stackEnd - top);
    // A short string without a marker, with eight bytes of room to spare,
    // goes out in one move: it may run up to seven bytes past the string,
    // inside the room, where the next string or nothing will be written.
    // Each plain byte would have become lastByte.
    if (markerSeen == 0 && depth <= 8 && out + depth + 8 <= outEnd) {
        const uint64_t x = head ^ (EVERY_BYTE_01 * REPEAT_MARKER);
        uint64_t found = (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
        if (depth < 8) found &= (uint64_t{1} << (8 * depth)) - 1;
        if (found == 0) {
            __builtin_memcpy(out, &head, sizeof head);
            lastByte = static_cast<uint8_t>(head >> (8 * (depth - 1)));
            out += depth;
            return stackEnd;
        }
    }
    return sendStretches(top, stackEnd, out, outEnd, markerSeen, lastByte);
}

// The rest of sendString: stretch by stretch. Out of line, as most strings
// are short and plain.
const uint8_t* sendStretches(const uint8_t* top, const uint8_t* stackEnd, uint8_t*& out,
                             const uint8_t* outEnd, unsigned& markerSeen, unsigned& lastByte) {
    const uint8_t* p = top;
    while (p != stackEnd && out != outEnd) {
        const auto room = static_cast<unsigned>(outEnd - out);
        if (markerSeen != 0) {
            const unsigned count = *p;
            if (count == 0) {
                *out++ = REPEAT_MARKER;
            } else {
                if (count - 1 > room) break;
                out = fill(out, outEnd, lastByte, count - 1);
            }
            markerSeen = 0;
            ++p;
        } else if (*p == REPEAT_MARKER) {
            markerSeen = 1;
            ++p;
        } else {
            // Plain bytes up to the next marker, eight a move where the room
            // has seven to spare behind them.
            const auto left = static_cast<unsigned>(stackEnd - p);
            unsigned span = markerAt(p, left);
            if (span > left) span = left;
            if (span > room) span = room;
            if (out + span + 7 <= outEnd) {
                for (unsigned i = 0; i < span; i += 8) {
                    uint64_t eight;
                    __builtin_memcpy(&eight, p + i, sizeof eight);
                    __builtin_memcpy(out + i, &eight, sizeof eight);
                }
            } else {
                for (unsigned i = 0; i < span; ++i) out[i] = p[i];
            }
            lastByte = p[span - 1];
            out += span;
            p += span;
        }
    }
    return p;
}

// Whole items while four input bytes or more are left, so that an item's
// bits (at most 7 used + 1 + 13) come from one load. A string goes out here,
// repeats as fills, as far as the room takes it; the run-length state ends
// up exactly as the step-by-step emission would leave it at the same byte.
// Anything else goes back to the resumable steps: with Slow the call goes on
// at resumePoint (the next item, or the rest of a string); with Suspend it
// ends with the next item to come.
ItemRun runItems(AdaptiveState& s, AdaptiveWorkRecord& r, uint16_t& resumePoint,
                 const uint8_t*& inAt, const uint8_t* inEnd, uint8_t*& outAt,
                 uint8_t* outEnd, bool last) {
    ItemValues v(r);
    const uint8_t* in = inAt;
    uint8_t* out = outAt;
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_SLOTS;
    ItemRun result = ItemRun::Slow;
    resumePoint = RESUME_NEXT_ITEM;
    // Reading up to seven bytes past the stack stays inside the block.
    static_assert(offsetof(AdaptiveState, decodeStack) + ADAPTIVE_SLOTS + 7 <=
                  sizeof(AdaptiveState));

    while (inEnd - in >= 4) {
        uint32_t word;
        __builtin_memcpy(&word, in, sizeof word);
        const uint32_t bits = word >> v.bitPosition;
        unsigned used;
        int item;
        if (!v.flaggedMode) {
            item = static_cast<int>(bits & ((1u << v.codeWidth) - 1)) - SHARED_CODE_OFFSET;
            used = v.codeWidth;
        } else if ((bits & 1) == 0) {
            item = -1 - static_cast<int>((bits >> 1) & 0xFF);
            used = 9;
        } else {
            item = static_cast<int>((bits >> 1) & ((1u << v.codeWidth) - 1));
            used = 1 + v.codeWidth;
        }
        const unsigned position = v.bitPosition + used;
        in += position >> 3;
        v.bitPosition = position & 7;
        v.currentCode = item;

        // The string, pushed as pushString does; its first eight bytes also
        // gather in a register, so that a short one goes out without being
        // read back right after its single-byte stores.
        uint8_t* top = stackEnd;
        uint64_t head;
        if (item < 0) {
            const auto b = static_cast<unsigned>(-1 - item);
            v.firstByte = b;
            if (__builtin_expect(v.markerSeen == 0 && b != REPEAT_MARKER, 1)) {
                // A plain literal: the room has a byte, as every item starts
                // with some.
                *out++ = static_cast<uint8_t>(b);
                v.lastByte = b;
                goto stringOut;
            }
            *--top = static_cast<uint8_t>(b);
            head = b;
        } else if (item == END_CODE) {
            result = ItemRun::Complete;
            break;
        } else if (item > static_cast<int>(v.highestCode)) {
            v.firstByte = 0xFF;
            *--top = 0xFF;
            head = 0xFF;
        } else {
            const int first = pushCode(s, item, static_cast<int>(v.highestCode), top, head);
            if (first < 0) {
                result = ItemRun::Complete;
                break;
            }
            v.firstByte = static_cast<unsigned>(first);
        }

        {
            const uint8_t* const rest =
                sendString(top, stackEnd, head, out, outEnd, v.markerSeen, v.lastByte);
            if (rest != stackEnd) {
                // The rest goes out step by step.
                r.stackDepth = static_cast<uint16_t>(stackEnd - rest);
                r.pendingRepeats = 0;
                resumePoint = RESUME_EMIT_STRING;
                break;
            }
        }

    stringOut:
        finishItem(s, v);
        v.previousCode = v.currentCode;
        if (out == outEnd) {
            result = (in == inEnd && last) ? ItemRun::Complete : ItemRun::Suspend;
            r.stackDepth = 0;
            break;
        }
        if (v.highestCode == ADAPTIVE_MAX_CODE) {
            result = ItemRun::Full;
            break;
        }
    }
    v.storeInto(r);
    inAt = in;
    outAt = out;
    return result;
}

// The items of a member whose table is full, in one layout: the width is 13
// bits for good, every item makes its entry by recycling, and the loop
// keeps nothing else in hand. It returns Full when the layout switches, for
// the other one to go on; otherwise as runItems.
template <bool Shared>
ItemRun runFull(AdaptiveState& s, AdaptiveWorkRecord& r, uint16_t& resumePoint,
                const uint8_t*& inAt, const uint8_t* inEnd, uint8_t*& outAt, uint8_t* outEnd,
                bool last) {
    const uint8_t* in = inAt;
    uint8_t* out = outAt;
    unsigned bitPosition = r.bitPosition;
    unsigned markerSeen = r.markerSeen;
    unsigned lastByte = r.lastByte;
    unsigned firstByte = r.firstByte;
    int previousCode = r.previousCode;
    int item = r.currentCode;
    unsigned historyIndex = r.historyIndex;
    int codeCount = r.codeCount;
    unsigned recyclePosition = r.recyclePosition;
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_SLOTS;
    constexpr unsigned WIDTH_MASK = (1u << ADAPTIVE_MAX_WIDTH) - 1;
    UsageCounters counters(s.usageTable);
    ItemRun result = ItemRun::Slow;
    resumePoint = RESUME_NEXT_ITEM;

    // Each item's successor is read before its string is walked, so that
    // the next walk can begin as soon as the end of this one is known.
    auto read = [&](const uint8_t* at, unsigned bit, int& value, const uint8_t*& end,
                    unsigned& endBit) {
        uint32_t word;
        __builtin_memcpy(&word, at, sizeof word);
        const uint32_t bits = word >> bit;
        unsigned used;
        if (Shared) {
            value = static_cast<int>(bits & WIDTH_MASK) - SHARED_CODE_OFFSET;
            used = ADAPTIVE_MAX_WIDTH;
        } else {
            const int literal = -1 - static_cast<int>((bits >> 1) & 0xFF);
            const auto code = static_cast<int>((bits >> 1) & WIDTH_MASK);
            const bool isCode = (bits & 1) != 0;
            value = isCode ? code : literal;
            used = isCode ? 1 + ADAPTIVE_MAX_WIDTH : 9;
        }
        const unsigned position = bit + used;
        end = at + (position >> 3);
        endBit = position & 7;
    };
    if (inEnd - in < 4) goto done;
    int nextItem;
    const uint8_t* nextEnd;
    unsigned nextBit;
    // Only where items are mostly codes: walks are then the rule.
    if (Shared) read(in, bitPosition, nextItem, nextEnd, nextBit);
    for (;;) {
        bool more;
        if (Shared) {
            item = nextItem;
            in = nextEnd;
            bitPosition = nextBit;
            more = inEnd - in >= 4;
            if (more) read(in, bitPosition, nextItem, nextEnd, nextBit);
        } else {
            read(in, bitPosition, item, in, bitPosition);
        }

        uint8_t* top = stackEnd;
        uint64_t head;
        if (item < 0) {
            const auto b = static_cast<unsigned>(-1 - item);
            firstByte = b;
            if (__builtin_expect(markerSeen == 0 && b != REPEAT_MARKER, 1)) {
                if (Shared) {
                    *out++ = static_cast<uint8_t>(b);
                    lastByte = b;
                    goto stringOut;
                }
                // Where literals are the rule, a run of plain ones goes on
                // here with the least in hand: a literal never raises the
                // count of codes, so the layout stays, and each one is
                // firstByte and lastByte in turn.
                unsigned byte = b;
                for (;;) {
                    *out++ = static_cast<uint8_t>(byte);
                    codeCount -= s.itemHistory[historyIndex];
                    s.itemHistory[historyIndex] = 0;
                    historyIndex = historyIndex + 1 == ITEM_HISTORY_LENGTH ? 0 : historyIndex + 1;
                    const unsigned entry = counters.recycle(recyclePosition);
                    s.prefixTable[entry] = static_cast<int16_t>(previousCode);
                    s.suffixTable[entry] = static_cast<uint8_t>(byte);
                    previousCode = -1 - static_cast<int>(byte);
                    if (out == outEnd || inEnd - in < 4) break;
                    uint32_t word;
                    __builtin_memcpy(&word, in, sizeof word);
                    const uint32_t bits = word >> bitPosition;
                    const unsigned following = (bits >> 1) & 0xFF;
                    if ((bits & 1) != 0 || following == REPEAT_MARKER) break;
                    const unsigned position = bitPosition + 9;
                    in += position >> 3;
                    bitPosition = position & 7;
                    byte = following;
                }
                firstByte = byte;
                lastByte = byte;
                item = previousCode;
                if (out == outEnd) {
                    result = (in == inEnd && last) ? ItemRun::Complete : ItemRun::Suspend;
                    r.stackDepth = 0;
                    break;
                }
                if (inEnd - in < 4) break;
                continue;
            }
            *--top = static_cast<uint8_t>(b);
            head = b;
        } else if (item == END_CODE) {
            result = ItemRun::Complete;
            break;
        } else if (!Shared && item > ADAPTIVE_MAX_CODE) {
            firstByte = 0xFF;
            *--top = 0xFF;
            head = 0xFF;
        } else {
            const int first = pushCode(s, item, ADAPTIVE_MAX_CODE, top, head);
            if (first < 0) {
                result = ItemRun::Complete;
                break;
            }
            firstByte = static_cast<unsigned>(first);
        }

        {
            const uint8_t* const rest =
                sendString(top, stackEnd, head, out, outEnd, markerSeen, lastByte);
            if (rest != stackEnd) {
                r.stackDepth = static_cast<uint16_t>(stackEnd - rest);
                r.pendingRepeats = 0;
                resumePoint = RESUME_EMIT_STRING;
                break;
            }
        }

    stringOut:
        {
            // History, layout and the entry, as finishItem does them.
            const int isCode = item > 0 ? 1 : 0;
            codeCount += isCode - s.itemHistory[historyIndex];
            s.itemHistory[historyIndex] = static_cast<uint8_t>(isCode);
            historyIndex = historyIndex + 1 == ITEM_HISTORY_LENGTH ? 0 : historyIndex + 1;
            unsigned entry;
            if (item > 0) {
                // The walk has set counters behind the registers' back.
                counters.forget();
                entry = Shared ? recycleSlotWide(s.usageTable, recyclePosition)
                               : recycleSlot(s.usageTable, recyclePosition);
            } else {
                entry = counters.recycle(recyclePosition);
            }
            s.prefixTable[entry] = static_cast<int16_t>(previousCode);
            s.suffixTable[entry] = static_cast<uint8_t>(firstByte);
            previousCode = item;
            if (out == outEnd) {
                result = (in == inEnd && last) ? ItemRun::Complete : ItemRun::Suspend;
                r.stackDepth = 0;
                if (__builtin_expect((codeCount < SHARED_MODE_THRESHOLD) == Shared, 0)) {
                    r.flaggedMode = Shared ? 1 : 0;
                    r.widthLimit = widthLimitFor(ADAPTIVE_MAX_WIDTH, r.flaggedMode);
                }
                break;
            }
            if (__builtin_expect((codeCount < SHARED_MODE_THRESHOLD) == Shared, 0)) {
                r.flaggedMode = Shared ? 1 : 0;
                r.widthLimit = widthLimitFor(ADAPTIVE_MAX_WIDTH, r.flaggedMode);
                result = ItemRun::Full;
                break;
            }
        }
        if (Shared ? !more : inEnd - in < 4) break;
    }
done:
    r.bitPosition = static_cast<uint16_t>(bitPosition);
    r.markerSeen = static_cast<uint16_t>(markerSeen);
    r.lastByte = static_cast<uint16_t>(lastByte);
    r.firstByte = static_cast<uint16_t>(firstByte);
    r.previousCode = static_cast<int16_t>(previousCode);
    r.currentCode = static_cast<int16_t>(item);
    r.historyIndex = static_cast<uint16_t>(historyIndex);
    r.codeCount = static_cast<int16_t>(codeCount);
    r.recyclePosition = static_cast<uint16_t>(recyclePosition);
    inAt = in;
    outAt = out;
    return result;
}

// Whole items, the table growing or full, in either layout.
ItemRun runAllItems(AdaptiveState& s, AdaptiveWorkRecord& r, uint16_t& resumePoint,
                    const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd,
                    bool last) {
    for (;;) {
        ItemRun result;
        if (r.highestCode < ADAPTIVE_MAX_CODE) {
            result = runItems(s, r, resumePoint, in, inEnd, out, outEnd, last);
        } else if (r.flaggedMode) {
            result = runFull<false>(s, r, resumePoint, in, inEnd, out, outEnd, last);
        } else {
            result = runFull<true>(s, r, resumePoint, in, inEnd, out, outEnd, last);
        }
        if (result != ItemRun::Full) return result;
    }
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
            switch (runAllItems(s, r, mode, in, inEnd, out, outEnd, last)) {
                case ItemRun::Complete: goto memberComplete;
                case ItemRun::Suspend: goto suspend;
                case ItemRun::Slow: break;
                case ItemRun::Full: break;
            }
            if (mode != RESUME_NEXT_ITEM) break;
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
                if (r.pendingRepeats != 0) {
                    // Copies owed go out as one fill, as far as the room goes.
                    const auto room = static_cast<unsigned>(outEnd - out);
                    const unsigned now = r.pendingRepeats < room ? r.pendingRepeats : room;
                    out = fill(out, outEnd, r.lastByte, now);
                    r.pendingRepeats = static_cast<uint16_t>(r.pendingRepeats - now);
                    if (r.pendingRepeats != 0) {
                        mode = RESUME_EMIT_REPEAT;
                        goto suspend;
                    }
                }
                if (r.stackDepth == 0) break;
                if (out == outEnd) {
                    mode = RESUME_EMIT_STRING;
                    goto suspend;
                }
                p = s.decodeStack[ADAPTIVE_SLOTS - r.stackDepth--];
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
