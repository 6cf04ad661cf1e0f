#include "expanders/adaptive_expander.h"

#include "expanders/adaptive_state.h"
#include "expanders/expander_contract.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vx {

namespace {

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

// Circular search for the slot a new entry takes once the table is full: the
// first entry with the smallest counter, passing each one down by 1, up to
// the first counter that reaches 0 or once round the table.
template <typename Values>
unsigned recycleSlot(AdaptiveState& s, Values& r) {
    const unsigned start = r.recyclePosition;
    unsigned k = start;
    unsigned candidate = 0;
    unsigned smallest = 0x100;
    uint8_t* const usage = s.usageTable;
#if defined(__x86_64__)
    // Sixteen counters a step, without a branch per counter. A step takes
    // the counters from the one after k up to whichever comes first: the end
    // of the table, the start entry, or the first counter of 1 (which the
    // search passes down to 0 and stops at). The load and store may reach
    // past the table's end into the item history, which they leave as it is.
    static_assert(offsetof(AdaptiveState, usageTable) + ADAPTIVE_SLOTS + 16 <=
                  sizeof(AdaptiveState));
    alignas(16) static constexpr uint8_t ZEROS_THEN_ONES[32] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i ones = _mm_set1_epi8(1);
    for (;;) {
        const unsigned first = k >= ADAPTIVE_MAX_CODE ? 1 : k + 1;
        unsigned count = ADAPTIVE_MAX_CODE + 1 - first;
        if (start >= first && start - first + 1 < count) count = start - first + 1;
        if (count > 16) count = 16;
        __m128i counters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(usage + first));
        const auto atOne =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(counters, ones))) &
            ((1u << count) - 1);
        const bool reachesZero = atOne != 0;
        if (reachesZero) count = static_cast<unsigned>(__builtin_ctz(atOne)) + 1;
        // Counters not visited read as 0xFF, which never beats a visited one
        // that comes before them.
        const __m128i notVisited = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(ZEROS_THEN_ONES + 16 - count));
        if (__builtin_expect(reachesZero, 1)) {
            // Every counter before the first 1 is 0 or above 1: the smallest
            // is the first 0 among them, or else that 1.
            const auto atZero = static_cast<unsigned>(_mm_movemask_epi8(
                                    _mm_cmpeq_epi8(counters, _mm_setzero_si128()))) &
                                ((1u << count) - 1);
            if (atZero != 0) {
                if (smallest > 0) {
                    smallest = 0;
                    candidate = first + static_cast<unsigned>(__builtin_ctz(atZero));
                }
            } else if (smallest > 1) {
                smallest = 1;
                candidate = first + count - 1;
            }
        } else {
            const __m128i visited = _mm_or_si128(counters, notVisited);
            __m128i low = _mm_min_epu8(visited, _mm_srli_si128(visited, 8));
            low = _mm_min_epu8(low, _mm_srli_si128(low, 4));
            low = _mm_min_epu8(low, _mm_srli_si128(low, 2));
            low = _mm_min_epu8(low, _mm_srli_si128(low, 1));
            const auto lowest = static_cast<unsigned>(_mm_cvtsi128_si32(low)) & 0xFF;
            if (lowest < smallest) {
                smallest = lowest;
                const auto at = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(visited, _mm_set1_epi8(static_cast<char>(lowest)))));
                candidate = first + static_cast<unsigned>(__builtin_ctz(at));
            }
        }
        counters = _mm_sub_epi8(counters, _mm_andnot_si128(notVisited, ones));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(usage + first), counters);
        k = first + count - 1;
        if (reachesZero || k == start) break;
    }
#else
    uint8_t left;
    do {
        k = k >= ADAPTIVE_MAX_CODE ? 1 : k + 1;
        const uint8_t usageNow = usage[k];
        if (usageNow < smallest) {
            smallest = usageNow;
            candidate = k;
        }
        left = static_cast<uint8_t>(usageNow - 1);
        usage[k] = left;
    } while (left != 0 && k != start);
#endif
    r.recyclePosition = k;
    return candidate;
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
    } else {
        entry = recycleSlot(s, r);
    }
    s.prefixTable[entry] = static_cast<int16_t>(r.previousCode);
    s.suffixTable[entry] = static_cast<uint8_t>(r.firstByte);
    s.usageTable[entry] = USAGE_ASSIGNED;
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

enum class ItemRun { Slow, Complete, Suspend };

// Whole items while four input bytes or more are left, so that an item's
// bits (at most 7 used + 1 + 13) come from one load, and while each string
// goes straight out. Anything else goes back to the resumable steps: with
// Slow the call goes on at resumePoint (the next item, or the emission of a
// string with a marker or too long for the room); with Suspend it ends with
// the next item to come.
ItemRun runItems(AdaptiveState& s, AdaptiveWorkRecord& r, uint16_t& resumePoint,
                 const uint8_t*& inAt, const uint8_t* inEnd, uint8_t*& outAt,
                 uint8_t* outEnd, bool last) {
    ItemValues v(r);
    const uint8_t* in = inAt;
    uint8_t* out = outAt;
    uint8_t* const stackEnd = s.decodeStack + ADAPTIVE_SLOTS;
    ItemRun result = ItemRun::Slow;
    resumePoint = RESUME_NEXT_ITEM;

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
        if (item == END_CODE) {
            result = ItemRun::Complete;
            break;
        }

        // The string, pushed as pushString does; its first eight bytes also
        // gather in a register, so that they go out without being read back
        // right after their single-byte stores.
        uint8_t* top = stackEnd;
        uint64_t head;
        if (item > static_cast<int>(v.highestCode)) {
            v.firstByte = 0xFF;
            *--top = 0xFF;
            head = 0xFF;
        } else {
            int k = item;
            head = 0;
            bool broken = false;
            while (k > 0) {
                if (k > static_cast<int>(v.highestCode) || top == s.decodeStack) {
                    broken = true;
                    break;
                }
                s.usageTable[k] = USAGE_EXPANDED;
                const uint8_t b = s.suffixTable[k];
                *--top = b;
                head = (head << 8) | b;
                k = s.prefixTable[k];
            }
            if (broken) {
                result = ItemRun::Complete;
                break;
            }
            v.firstByte = static_cast<uint8_t>(-1 - k);
            *--top = static_cast<uint8_t>(v.firstByte);
            head = (head << 8) | v.firstByte;
        }
        auto depth = static_cast<unsigned>(stackEnd - top);

        // Plain bytes go out eight a move while the room has eight to spare
        // behind the string: a move may run up to seven bytes past the
        // string, inside the room, where the next string or nothing will be
        // written. Reading past the stack stays inside the block. Each plain
        // byte would have become lastByte in turn.
        unsigned sent = 0;
        if (v.markerSeen == 0 && depth <= 8 && depth + 8 <= static_cast<unsigned>(outEnd - out)) {
            const uint64_t x = head ^ (EVERY_BYTE_01 * REPEAT_MARKER);
            uint64_t found = (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
            if (depth < 8) found &= (uint64_t{1} << (8 * depth)) - 1;
            if (found == 0) {
                __builtin_memcpy(out, &head, sizeof head);
                v.lastByte = static_cast<uint8_t>(head >> (8 * (depth - 1)));
                out += depth;
                sent = depth;
            }
        }
        if (sent == 0 && v.markerSeen == 0 && depth + 8 <= static_cast<unsigned>(outEnd - out)) {
            uint64_t eight = head;
            for (;;) {
                const unsigned valid = depth - sent < 8 ? depth - sent : 8;
                const uint64_t x = eight ^ (EVERY_BYTE_01 * REPEAT_MARKER);
                uint64_t found = (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
                if (valid < 8) found &= (uint64_t{1} << (8 * valid)) - 1;
                __builtin_memcpy(out + sent, &eight, sizeof eight);
                if (found != 0) {
                    sent += static_cast<unsigned>(__builtin_ctzll(found)) >> 3;
                    break;
                }
                sent += valid;
                if (sent == depth) break;
                __builtin_memcpy(&eight, top + sent, sizeof eight);
            }
            if (sent != 0) {
                v.lastByte = top[sent - 1];
                out += sent;
            }
        }
        if (sent != depth) {
            // The rest goes out step by step.
            r.stackDepth = static_cast<uint16_t>(depth - sent);
            r.pendingRepeats = 0;
            resumePoint = RESUME_EMIT_STRING;
            break;
        }

        finishItem(s, v);
        v.previousCode = v.currentCode;
        if (out == outEnd) {
            result = (in == inEnd && last) ? ItemRun::Complete : ItemRun::Suspend;
            r.stackDepth = 0;
            break;
        }
    }
    v.storeInto(r);
    inAt = in;
    outAt = out;
    return result;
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
            switch (runItems(s, r, mode, in, inEnd, out, outEnd, last)) {
                case ItemRun::Complete: goto memberComplete;
                case ItemRun::Suspend: goto suspend;
                case ItemRun::Slow: break;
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
