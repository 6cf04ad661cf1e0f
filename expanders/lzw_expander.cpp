#include "expanders/lzw_expander.h"

#include "expanders/expander_contract.h"
#include "expanders/lzw_state.h"

namespace vx {

uint16_t lzwStateSize() { return static_cast<uint16_t>(sizeof(LzwState)); }

void lzwInit(uint8_t* state, uint16_t maxWidth, uint16_t runLength) {
    LzwState& s = *lzwStateOf(state);
    // Wider members are refused before they get here; the clamp keeps every
    // group within carryBytes and every code within the tables regardless.
    if (maxWidth > LZW_MAX_WIDTH) maxWidth = LZW_MAX_WIDTH;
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
    // so that a walk may run on past the end of a chain without a test.
    for (uint16_t b = 0; b < 256; ++b) {
        s.suffixTable[b] = static_cast<uint8_t>(b);
        s.prefixTable[b] = b;
    }
}

namespace {

// Several bytes are taken in one word, the first of them in its low end.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

constexpr uint64_t EVERY_BYTE_01 = 0x0101010101010101ULL;
constexpr uint64_t EVERY_BYTE_80 = 0x8080808080808080ULL;

// Copies the length bytes that end at out to out, eight bytes a move where
// they are that many; a move may write up to seven bytes past them, which
// the caller has room for.
inline void copyBehind(uint8_t* out, unsigned length) {
    const uint8_t* from = out - length;
    if (length >= 8) {
        // Each move reads only bytes written before it.
        for (unsigned i = 0; i < length; i += 8) {
            uint64_t eight;
            __builtin_memcpy(&eight, from + i, sizeof eight);
            __builtin_memcpy(out + i, &eight, sizeof eight);
        }
    } else {
        for (unsigned i = 0; i < length; ++i) out[i] = from[i];
    }
}

// The steps of one call, with the run-length stage on or off: each variant
// keeps only the working values it needs in registers.
template <bool RunLength>
uint16_t expandSteps(LzwState& s, LzwWorkRecord& w, const uint8_t (&mask)[9],
                     const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                     uint16_t* outputRoom, bool last) {
    const unsigned handed = *inputCount;
    unsigned remaining = handed;
    unsigned room = *outputRoom;
    uint8_t* out = output;

    // The working values live in plain locals of the machine's width while
    // the call runs: a byte stored to the output could otherwise be taken to
    // change the record, and 16-bit halves packed together cost stalls. All
    // of them stay within 16 bits.
    unsigned depth = w.stackDepth;
    unsigned firstByte = w.firstByte;
    int currentCode = w.currentCode;
    int previousCode = w.previousCode;
    unsigned lastByte = w.lastByte;
    constexpr bool runLength = RunLength;
    unsigned pendingRepeats = w.pendingRepeats;
    unsigned markerSeen = w.markerSeen;
    int codeWidth = w.codeWidth;
    int maxCode = w.maxCode;
    const int tableLimit = w.tableLimit;
    int groupBits = w.groupBits;
    int bitOffset = w.bitOffset;
    int nextFree = w.nextFree;
    unsigned groupBytes = w.groupBytes;
    const uint8_t* readPointer = w.readPointer;
    const uint8_t* nextGroup = w.nextGroup;
    const int maxWidth = static_cast<int16_t>(s.maxWidth);
    bool checkWalks = s.strayPrefix != 0;

    uint16_t* const prefixTable = s.prefixTable;
    uint8_t* const suffixTable = s.suffixTable;
    uint8_t* const stackEnd = s.decodeStack + LZW_STACK_SIZE;

    // The member is over: every byte handed over counts as consumed and
    // nothing is stored back.
    auto finish = [&]() -> uint16_t {
        *outputRoom = static_cast<uint16_t>(out - output);
        return 1;
    };
    // The entry that the code in hand makes: the code before and the first
    // byte of this one.
    auto addEntry = [&]() {
        if (nextFree < tableLimit) {
            // Entry 256 is never walked: no code reaches it.
            if (__builtin_expect(nextFree != CLEAR_CODE &&
                                     static_cast<uint16_t>(previousCode) >= nextFree,
                                 0)) {
                s.strayPrefix = 1;
                checkWalks = true;
            }
            prefixTable[nextFree] = static_cast<uint16_t>(previousCode);
            suffixTable[nextFree] = static_cast<uint8_t>(firstByte);
            ++nextFree;
            if (__builtin_expect(nextFree > maxCode, 0)) {
                ++codeWidth;
                maxCode = codeWidth == maxWidth ? tableLimit : (1 << codeWidth) - 1;
                groupBits = 0;
            }
        }
    };
    auto suspend = [&](LzwResumePoint point) -> uint16_t {
        // Between codes the stack is empty, whatever depth says of the string
        // that went out last.
        const bool betweenCodes = point == LZW_RESUME_CARRY || point == LZW_RESUME_CODE_READY;
        w.stackDepth = static_cast<uint16_t>(betweenCodes ? 0 : depth);
        w.firstByte = static_cast<uint16_t>(firstByte);
        w.currentCode = static_cast<int16_t>(currentCode);
        w.previousCode = static_cast<int16_t>(previousCode);
        w.lastByte = static_cast<uint16_t>(lastByte);
        w.pendingRepeats = static_cast<uint16_t>(pendingRepeats);
        w.markerSeen = static_cast<uint16_t>(markerSeen);
        w.codeWidth = static_cast<int16_t>(codeWidth);
        w.maxCode = static_cast<int16_t>(maxCode);
        w.groupBits = static_cast<int16_t>(groupBits);
        w.bitOffset = static_cast<int16_t>(bitOffset);
        w.nextFree = static_cast<int16_t>(nextFree);
        w.groupBytes = static_cast<uint16_t>(groupBytes);
        w.readPointer = readPointer;
        w.nextGroup = nextGroup;
        s.resumePoint = point;
        copyWorkingRecord(&s.work, &w, sizeof w);
        *inputCount = static_cast<uint16_t>(handed - remaining);
        *outputRoom = static_cast<uint16_t>(out - output);
        return 0;
    };

    switch (s.resumePoint) {
        case LZW_RESUME_START:
            nextGroup = input;
            goto loopTest;
        case LZW_RESUME_EMIT_STRING: goto emit;
        case LZW_RESUME_EMIT_REPEAT: goto emitRepeat;
        case LZW_RESUME_CARRY: goto carry;
        default: goto loopTest;
    }

loopTest:
    if (__builtin_expect(room == 0, 0)) {
        if (remaining == 0 && last) return finish();
        return suspend(LZW_RESUME_CODE_READY);
    }

    // The waiting code.
    {
        int n = currentCode;
        if (__builtin_expect(n == CLEAR_CODE, 0)) {
            nextFree = CLEAR_CODE;
            codeWidth = 9;
            maxCode = 0x1FF;
            groupBits = 0;
            goto readCode;
        }
        // The stack is empty here: emission ran it dry before this code was read.
        uint8_t* top = stackEnd;
        // The string's first eight bytes also gather in a register as they are
        // pushed, so that they go out without being read back from the stack
        // right after their single-byte stores (which no wide load can take
        // over).
        uint64_t head = 0;
        if (n < CLEAR_CODE) {
            // A byte: its entry holds itself, and entries are only made from
            // 256 up. A plain one goes straight out.
            firstByte = static_cast<unsigned>(n);
            if (runLength && __builtin_expect(markerSeen == 0 && n != REPEAT_MARKER, 1)) {
                *out++ = static_cast<uint8_t>(n);
                --room;
                lastByte = firstByte;
            } else {
                *--top = static_cast<uint8_t>(n);
                head = static_cast<unsigned>(n);
            }
        } else if (__builtin_expect(n < nextFree && !checkWalks, 1)) {
            // Four steps down the chain whatever its length, without a test
            // per step: past its end the walk stays on the first byte. Most
            // strings end within them; longer ones walk on below.
            const unsigned n1 = prefixTable[n];
            const unsigned n2 = prefixTable[n1];
            const unsigned n3 = prefixTable[n2];
            const uint32_t four = static_cast<uint32_t>(suffixTable[n3]) |
                                  static_cast<uint32_t>(suffixTable[n2]) << 8 |
                                  static_cast<uint32_t>(suffixTable[n1]) << 16 |
                                  static_cast<uint32_t>(suffixTable[n]) << 24;
            top -= 4;
            __builtin_memcpy(top, &four, sizeof four);
            if (n3 < CLEAR_CODE) {
                const unsigned steps = 1 + (n1 >= CLEAR_CODE ? 1u : 0u) + (n2 >= CLEAR_CODE ? 1u : 0u);
                head = four >> (8 * (3 - steps));
                firstByte = static_cast<unsigned>(head & 0xFF);
                top = stackEnd - (steps + 1);
            } else {
                head = four;
                n = prefixTable[n3];
                while (n >= CLEAR_CODE) {
                    const uint8_t b = suffixTable[n];
                    *--top = b;
                    head = (head << 8) | b;
                    n = prefixTable[n];
                }
                firstByte = suffixTable[n];
                *--top = static_cast<uint8_t>(firstByte);
                head = (head << 8) | firstByte;
            }
        } else {
            if (n >= nextFree) {
                if (!runLength && depth != 0 && depth + 8 <= room && !checkWalks &&
                    previousCode < nextFree) {
                    // The string is the last one and its first byte. The
                    // last one lies whole right behind the output's end, so
                    // a copy of it takes the place of a walk down what may
                    // be a long chain, as in long runs.
                    copyBehind(out, depth);
                    out[depth] = static_cast<uint8_t>(firstByte);
                    ++depth;
                    out += depth;
                    room -= depth;
                    addEntry();
                    previousCode = currentCode;
                    goto readCode;
                }
                *--top = static_cast<uint8_t>(firstByte);
                head = firstByte;
                n = previousCode;
                if (n >= nextFree) return finish();
            }
            if (__builtin_expect(!checkWalks, 1)) {
                // Every entry's prefix lies below it, down to a byte.
                while (n >= CLEAR_CODE) {
                    const uint8_t b = suffixTable[n];
                    *--top = b;
                    head = (head << 8) | b;
                    n = prefixTable[n];
                }
            } else {
                // A damaged stream can chain into a loop or into leftovers of
                // another member: a walk longer than the stack, or one that
                // leaves the table, ends the member like a damaged code.
                while (n >= CLEAR_CODE) {
                    if (stackEnd - top >= LZW_STACK_SIZE - 1) return finish();
                    const uint8_t b = suffixTable[n];
                    *--top = b;
                    head = (head << 8) | b;
                    n = static_cast<int16_t>(prefixTable[n]);
                    if (static_cast<uint16_t>(n) >= LZW_TABLE_SIZE) return finish();
                }
            }
            firstByte = suffixTable[n];
            *--top = static_cast<uint8_t>(firstByte);
            head = (head << 8) | firstByte;
        }
        depth = static_cast<unsigned>(stackEnd - top);

        addEntry();
        previousCode = currentCode;
        if (runLength && depth == 0) goto readCode;
        if (runLength &&
            __builtin_expect(markerSeen == 0 && depth <= 8 && depth + 8 <= room, 1)) {
            // A short string without a marker goes out in one move; each of
            // its bytes would have become lastByte in turn.
            const uint64_t x = head ^ (EVERY_BYTE_01 * REPEAT_MARKER);
            uint64_t found = (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
            if (depth < 8) found &= (uint64_t{1} << (8 * depth)) - 1;
            if (__builtin_expect(found == 0, 1)) {
                __builtin_memcpy(out, &head, sizeof head);
                lastByte = static_cast<uint8_t>(head >> (8 * (depth - 1)));
                out += depth;
                room -= depth;
                depth = 0;
                goto readCode;
            }
        }
        if (!runLength && __builtin_expect(depth + 8 <= room, 1)) {
            // The whole string goes out at once, eight bytes a move. The last
            // move may run up to seven bytes past the string, still inside
            // the room, where the next string or nothing will be written; the
            // stack is followed by the rest of the state, so reading past it
            // stays inside the block.
            __builtin_memcpy(out, &head, sizeof head);
            for (unsigned i = 8; i < depth; i += 8) {
                uint64_t eight;
                __builtin_memcpy(&eight, top + i, sizeof eight);
                __builtin_memcpy(out + i, &eight, sizeof eight);
            }
            out += depth;
            room -= depth;
            // depth stays the string's length: it lies whole right behind
            // the output's end, for the next code to copy.
            goto readCode;
        }
    }

emit:
    if (!runLength) {
        const unsigned now = depth < room ? depth : room;
        const uint8_t* top = stackEnd - depth;
        for (unsigned i = 0; i < now; ++i) out[i] = top[i];
        out += now;
        room -= now;
        depth -= now;
    } else {
        const uint8_t* top = stackEnd - depth;
        while (depth != 0 && room != 0) {
            const uint8_t p = *top++;
            --depth;
            if (markerSeen != 0) {
                if (p == 0) {
                    *out++ = REPEAT_MARKER;
                    --room;
                    markerSeen = 0;
                } else {
                    pendingRepeats = p - 1u;
                    goto emitRepeat;
                }
            } else if (p == REPEAT_MARKER) {
                markerSeen = 1;
            } else {
                *out++ = p;
                --room;
                lastByte = p;
            }
        }
    }
    if (depth != 0) return suspend(LZW_RESUME_EMIT_STRING);
    goto readCode;

emitRepeat:
    if (pendingRepeats > room) {
        pendingRepeats -= room;
        __builtin_memset(out, static_cast<uint8_t>(lastByte), room);
        out += room;
        room = 0;
        return suspend(LZW_RESUME_EMIT_REPEAT);
    }
    __builtin_memset(out, static_cast<uint8_t>(lastByte), pendingRepeats);
    out += pendingRepeats;
    room -= pendingRepeats;
    pendingRepeats = 0;
    markerSeen = 0;
    goto emit;

readCode:
    if (__builtin_expect(bitOffset >= groupBits, 0)) {
        readPointer = nextGroup;
        remaining = static_cast<uint16_t>(remaining - groupBytes);
        auto length = static_cast<unsigned>(codeWidth);
        if (remaining < length) {
            if (!last) {
                for (unsigned i = 0; i < remaining; ++i) s.carryBytes[i] = readPointer[i];
                s.carryCount = static_cast<uint16_t>(remaining);
                remaining = 0;
                return suspend(LZW_RESUME_CARRY);
            }
            // A last group of a single byte holds no code.
            if (remaining < 2) return finish();
            length = remaining;
        }
        nextGroup = readPointer + length;
        groupBytes = length;
        bitOffset = 0;
        groupBits = static_cast<int>(8 * length) - codeWidth + 1;
    }

takeCode:
    {
        const unsigned r = static_cast<unsigned>(bitOffset) & 7;
        const uint8_t* p = readPointer;
        unsigned code;
        // Where four bytes from the code's first one still lie in the group,
        // one load takes the whole code.
        if ((bitOffset & ~7) + 32 <= groupBits + codeWidth - 1) {
            uint32_t word;
            __builtin_memcpy(&word, p, sizeof word);
            code = (word >> r) & ((1u << codeWidth) - 1);
            p += (r + static_cast<unsigned>(codeWidth)) >> 3;
        } else {
            code = *p++ >> r;
            unsigned got = 8 - r;
            int need = codeWidth - static_cast<int>(got);
            if (need >= 8) {
                code |= static_cast<unsigned>(*p++) << got;
                got += 8;
                need -= 8;
            }
            if (need > 0) code |= static_cast<unsigned>(*p & mask[need]) << got;
        }
        readPointer = p;
        bitOffset += codeWidth;
        currentCode = static_cast<int16_t>(code);
    }
    goto loopTest;

carry:
    // The group begun in an earlier call is completed from this input.
    {
        auto length = static_cast<unsigned>(codeWidth);
        const auto k = static_cast<uint16_t>(length - s.carryCount);
        const unsigned take = k <= remaining ? k : remaining;
        for (unsigned i = 0; i < take; ++i) s.carryBytes[s.carryCount + i] = input[i];
        nextGroup = input + take;
        groupBytes = take;
        if (take < k) {
            s.carryCount = static_cast<uint16_t>(s.carryCount + take);
            if (!last) {
                remaining = 0;
                return suspend(LZW_RESUME_CARRY);
            }
            if (s.carryCount < 2) return finish();
            length = s.carryCount;
        }
        readPointer = s.carryBytes;
        bitOffset = 0;
        groupBits = static_cast<int>(8 * length) - codeWidth + 1;
    }
    goto takeCode;
}

}  // namespace

uint16_t lzwExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk) {
    LzwState& s = *lzwStateOf(state);
    uint8_t mask[9];
    mask[8] = 0xFF;
    for (int n = 8; n > 0; --n) mask[n - 1] = static_cast<uint8_t>(mask[n] >> 1);

    LzwWorkRecord w;
    copyWorkingRecord(&w, &s.work, sizeof w);
    const bool last = (lastChunk & 0xFF) != 0;
    return w.runLength != 0
               ? expandSteps<true>(s, w, mask, input, inputCount, output, outputRoom, last)
               : expandSteps<false>(s, w, mask, input, inputCount, output, outputRoom, last);
}

}  // namespace vx
