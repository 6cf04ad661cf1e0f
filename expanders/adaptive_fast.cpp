// The adaptive expander's fast path, in the manner of inflate_fast: whole
// items, each from one load, with the working values in registers, strings
// written eight bytes a move, repeats as fills, recycled slots found sixteen
// counters at a time.
//
// The machine enters it in RESUME_NEXT_ITEM when
//   - room is left, and
//   - ADAPTIVE_FAST_INPUT (4) input bytes or more remain.
// The decode stack is empty then, and no copies are owed.
//
// It goes on item by item while room is left and four bytes or more remain,
// and hands back to the machine, the working values stored in the record,
//   - in RESUME_NEXT_ITEM between items, once no room is left or fewer than
//     four bytes remain;
//   - in RESUME_EMIT_STRING when the room cannot take an item's string, or
//     in RESUME_EMIT_REPEAT when it ran out in a repeat (the copies not
//     written owed): the rest is on the stack, the item's currentCode in
//     the record, and the machine finishes the item;
//   - in ADAPTIVE_MEMBER_DONE at the end item or a broken chain.
//
// One loop serves the four cases that the layout (flagged or shared) and
// the table (growing or full) make, as template parameters over shared
// decode, push and finish steps. When an item switches the layout or fills
// the table, the loop of the new case goes on.
#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/adaptive_fast.h"

#include <cstddef>

#include "expanders/adaptive_dictionary.h"
#include "expanders/adaptive_recycling.h"
#include "expanders/byte_words.h"
#include "expanders/limit_check.h"
#include "expanders/string_out.h"

#if defined(__x86_64__)
#include "expanders/adaptive_recycling_sse2.h"
#endif

namespace vx {

namespace {

#if !defined(__x86_64__)
// Without SSE2 every search is the byte-by-byte one.
inline unsigned recycleSlotByBlock(uint8_t* usage, unsigned& position) {
    return recycleSlot(usage, position);
}
inline unsigned recycleSlotOverTwoBlocks(uint8_t* usage, unsigned& position) {
    return recycleSlot(usage, position);
}
class UsageCounters {
public:
    explicit UsageCounters(uint8_t* usage) : usage_(usage) {}
    void forget() {}
    unsigned recycle(unsigned& position) { return recycleSlot(usage_, position); }

private:
    uint8_t* usage_;
};
#endif

// Strings may be read up to seven bytes past the stack, inside the block.
static_assert(offsetof(AdaptiveState, decodeStack) + ADAPTIVE_STACK_SIZE + 7 <= sizeof(AdaptiveState));

// The working values in plain locals of the machine's width: a byte stored
// to the output could otherwise be taken to change the record, and every
// field would be read again after it.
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

    explicit ItemValues(const AdaptiveWorkRecord& w)
        : codeWidth(w.codeWidth),
          widthLimit(w.widthLimit),
          flaggedMode(w.flaggedMode),
          highestCode(w.highestCode),
          firstByte(w.firstByte),
          previousCode(w.previousCode),
          currentCode(w.currentCode),
          recyclePosition(w.recyclePosition),
          codeCount(w.codeCount),
          historyIndex(w.historyIndex),
          markerSeen(w.markerSeen),
          lastByte(w.lastByte),
          bitPosition(w.bitPosition) {}

    void storeInto(AdaptiveWorkRecord& w) const {
        w.codeWidth = static_cast<uint8_t>(codeWidth);
        w.widthLimit = static_cast<uint16_t>(widthLimit);
        w.flaggedMode = static_cast<uint8_t>(flaggedMode);
        w.highestCode = static_cast<uint16_t>(highestCode);
        w.firstByte = static_cast<uint16_t>(firstByte);
        w.previousCode = static_cast<int16_t>(previousCode);
        w.currentCode = static_cast<int16_t>(currentCode);
        w.recyclePosition = static_cast<uint16_t>(recyclePosition);
        w.codeCount = static_cast<int16_t>(codeCount);
        w.historyIndex = static_cast<uint16_t>(historyIndex);
        w.markerSeen = static_cast<uint16_t>(markerSeen);
        w.lastByte = static_cast<uint16_t>(lastByte);
        w.bitPosition = static_cast<uint16_t>(bitPosition);
    }
};

// Decode: the item whose bits begin at bit bit of at, in internal form, and
// where the next one begins. Four bytes from at are in hand.
template <bool Shared>
inline void decodeItem(const uint8_t* at, unsigned bit, unsigned codeWidth, int& item,
                       const uint8_t*& end, unsigned& endBit) {
    uint32_t word;
    __builtin_memcpy(&word, at, sizeof word);
    const uint32_t bits = word >> bit;
    const unsigned widthMask = (1u << codeWidth) - 1;
    unsigned used;
    if (Shared) {
        item = static_cast<int>(bits & widthMask) - SHARED_CODE_OFFSET;
        used = codeWidth;
    } else {
        const int literal = -1 - static_cast<int>((bits >> 1) & 0xFF);
        const auto code = static_cast<int>((bits >> 1) & widthMask);
        const bool isCode = (bits & 1) != 0;
        item = isCode ? code : literal;
        used = isCode ? 1 + codeWidth : 9;
    }
    const unsigned position = bit + used;
    end = at + (position >> 3);
    endBit = position & 7;
}

// Push: the string of dictionary code item from top down, last byte first,
// every entry on its chain marked as expanded, its first eight bytes
// gathered in head. Returns the string's first byte, or -1 when the chain
// is broken: a slot above bound (not assigned in this member), or a walk
// longer than the stack, which only a loop makes. A chain without a loop
// visits at most 7,935 entries, so its first byte always fits.
inline int pushCode(AdaptiveState& s, int item, int bound, uint8_t*& top, uint64_t& head) {
    int k = item;
    head = 0;
    while (k > 0) {
        if (k > bound || top == s.decodeStack) return -1;
        checkWithin(k, ADAPTIVE_SLOTS);
        s.usageTable[k] = USAGE_EXPANDED;
        const uint8_t b = s.suffixTable[k];
        *--top = b;
        checkWithin(top - s.decodeStack, ADAPTIVE_STACK_SIZE);
        head = (head << 8) | b;
        k = s.prefixTable[k];
    }
    const auto first = static_cast<uint8_t>(-1 - k);
    *--top = first;
    checkWithin(top - s.decodeStack, ADAPTIVE_STACK_SIZE);
    head = (head << 8) | first;
    return first;
}

// Finish: once the item's string is out, its history, the layout and the
// new entry (steps 8 to 10), and the item becomes previousCode. Returns
// whether the loop of another case goes on: the layout switched, or the
// table became full.
template <bool Shared, bool Full>
inline bool finishItem(AdaptiveState& s, ItemValues& v, UsageCounters& counters, int item) {
    // The first item of a member is not recorded and makes no entry.
    if (!Full && v.previousCode == 0) {
        v.previousCode = item;
        return false;
    }
    recordItem(s, v.historyIndex, v.codeCount, item > 0 ? 1u : 0u);
    // Whether the layout switches: the shared one asks for the flagged one.
    const bool switches = (layoutFor(v.codeCount) != 0) == Shared;

    unsigned entry;
    bool another;
    if constexpr (Full) {
        if (item > 0) {
            // The walk has set counters behind the held block's back.
            counters.forget();
            entry = Shared ? recycleSlotOverTwoBlocks(s.usageTable, v.recyclePosition)
                           : recycleSlotByBlock(s.usageTable, v.recyclePosition);
        } else {
            entry = counters.recycle(v.recyclePosition);
        }
        another = switches;
        if (__builtin_expect(switches, 0)) {
            v.flaggedMode = Shared ? 1 : 0;
            v.widthLimit = widthLimitFor(MAX_CODE_WIDTH, v.flaggedMode);
        }
    } else {
        if (switches) {
            v.flaggedMode = Shared ? 1 : 0;
            v.widthLimit = widthLimitFor(v.codeWidth, v.flaggedMode);
        }
        // The width test takes the limit of the new layout.
        entry = takeNextSlot(s, v.highestCode, v.codeWidth, v.widthLimit, v.flaggedMode);
        another = switches || v.highestCode == ADAPTIVE_MAX_CODE;
    }
    setEntry(s, entry, v.previousCode, v.firstByte);
    v.previousCode = item;
    return another;
}

// The one whole-item loop. Returns whether the loop of another case goes on
// (mode is then RESUME_NEXT_ITEM); mode says where the machine goes on.
template <bool Shared, bool Full>
bool runItems(AdaptiveState& s, AdaptiveWorkRecord& w, const uint8_t*& inAt, const uint8_t* inEnd,
              uint8_t*& outAt, unsigned& roomAt, uint16_t& mode) {
    ItemValues v(w);
    const uint8_t* in = inAt;
    uint8_t* out = outAt;
    unsigned room = roomAt;
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_STACK_SIZE;
    UsageCounters counters(s.usageTable);
    bool another = false;
    mode = RESUME_NEXT_ITEM;

    // Where items are mostly codes and the width is fixed, each item's
    // successor is read before its string is walked, so that the next walk
    // can begin as soon as the end of this one is known.
    constexpr bool readAhead = Shared && Full;
    int nextItem = 0;
    const uint8_t* nextEnd = in;
    unsigned nextBit = 0;
    if (readAhead) decodeItem<Shared>(in, v.bitPosition, MAX_CODE_WIDTH, nextItem, nextEnd, nextBit);

    for (;;) {
        int item;
        bool more = true;
        if (readAhead) {
            item = nextItem;
            in = nextEnd;
            v.bitPosition = nextBit;
            more = inEnd - in >= ADAPTIVE_FAST_INPUT;
            if (more) decodeItem<Shared>(in, v.bitPosition, MAX_CODE_WIDTH, nextItem, nextEnd, nextBit);
        } else {
            decodeItem<Shared>(in, v.bitPosition, Full ? MAX_CODE_WIDTH : v.codeWidth, item, in,
                               v.bitPosition);
        }
        v.currentCode = item;

        uint8_t* top = stackEnd;
        uint64_t head = 0;
        if (item < 0) {
            const auto b = static_cast<unsigned>(-1 - item);
            v.firstByte = b;
            if (__builtin_expect(v.markerSeen == 0 && b != REPEAT_MARKER, 1)) {
                // A plain literal: the room has a byte, as every item starts
                // with some.
                *out++ = static_cast<uint8_t>(b);
                --room;
                v.lastByte = b;
                if constexpr (Full && !Shared) {
                    // Where literals are the rule, a run of plain ones goes on
                    // here with the least in hand: a literal never raises the
                    // count of codes, so the layout stays, and each one is
                    // firstByte and lastByte in turn.
                    unsigned byte = b;
                    for (;;) {
                        recordItem(s, v.historyIndex, v.codeCount, 0);
                        setEntry(s, counters.recycle(v.recyclePosition), v.previousCode, byte);
                        v.previousCode = -1 - static_cast<int>(byte);
                        if (room == 0 || inEnd - in < ADAPTIVE_FAST_INPUT) break;
                        uint32_t word;
                        __builtin_memcpy(&word, in, sizeof word);
                        const uint32_t bits = word >> v.bitPosition;
                        const unsigned following = (bits >> 1) & 0xFF;
                        if ((bits & 1) != 0 || following == REPEAT_MARKER) break;
                        const unsigned position = v.bitPosition + 9;
                        in += position >> 3;
                        v.bitPosition = position & 7;
                        byte = following;
                        *out++ = static_cast<uint8_t>(byte);
                        --room;
                    }
                    v.firstByte = byte;
                    v.lastByte = byte;
                    v.currentCode = v.previousCode;
                    if (room == 0 || inEnd - in < ADAPTIVE_FAST_INPUT) break;
                    continue;
                }
                goto finish;
            }
            *--top = static_cast<uint8_t>(b);
            head = b;
        } else if (item == END_CODE) {
            mode = ADAPTIVE_MEMBER_DONE;
            break;
        } else if (!(Shared && Full) && item > static_cast<int>(Full ? ADAPTIVE_MAX_CODE : v.highestCode)) {
            // Not assigned: the single byte 0xFF.
            v.firstByte = 0xFF;
            *--top = 0xFF;
            head = 0xFF;
        } else {
            const int first =
                pushCode(s, item, static_cast<int>(Full ? ADAPTIVE_MAX_CODE : v.highestCode), top, head);
            if (first < 0) {
                mode = ADAPTIVE_MEMBER_DONE;
                break;
            }
            v.firstByte = static_cast<unsigned>(first);
        }

        {
            unsigned pendingRepeats;
            const uint8_t* const rest =
                sendString(top, stackEnd, head, out, room, v.markerSeen, v.lastByte, pendingRepeats);
            if (rest != stackEnd || pendingRepeats != 0) {
                w.stackDepth = static_cast<uint16_t>(stackEnd - rest);
                w.pendingRepeats = static_cast<uint16_t>(pendingRepeats);
                mode = pendingRepeats != 0 ? RESUME_EMIT_REPEAT : RESUME_EMIT_STRING;
                break;
            }
        }

    finish:
        another = finishItem<Shared, Full>(s, v, counters, item);
        if (__builtin_expect(another, 0) || room == 0) break;
        if (readAhead ? !more : inEnd - in < ADAPTIVE_FAST_INPUT) break;
    }
    v.storeInto(w);
    inAt = in;
    outAt = out;
    roomAt = room;
    return another && mode == RESUME_NEXT_ITEM;
}

}  // namespace

uint16_t adaptiveFast(AdaptiveState& s, AdaptiveWorkRecord& w, const uint8_t*& in,
                      unsigned& remaining, uint8_t*& out, unsigned& room) {
    const uint8_t* const inEnd = in + remaining;
    uint16_t mode = RESUME_NEXT_ITEM;
    bool another = true;
    while (another && room != 0 && inEnd - in >= ADAPTIVE_FAST_INPUT) {
        if (w.highestCode < ADAPTIVE_MAX_CODE) {
            another = w.flaggedMode ? runItems<false, false>(s, w, in, inEnd, out, room, mode)
                                    : runItems<true, false>(s, w, in, inEnd, out, room, mode);
        } else {
            another = w.flaggedMode ? runItems<false, true>(s, w, in, inEnd, out, room, mode)
                                    : runItems<true, true>(s, w, in, inEnd, out, room, mode);
        }
    }
    remaining = static_cast<unsigned>(inEnd - in);
    return mode;
}

}  // namespace vx

#endif
