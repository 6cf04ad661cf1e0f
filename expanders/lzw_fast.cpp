// The LZW expander's fast path, in the manner of inflate_fast: code after
// code with the working values in registers, each code taken from one load,
// walks four steps at a time without a test per step, strings written eight
// bytes a move.
//
// The machine enters it in LZW_RESUME_CODE_READY when
//   - room is left (the loop test has passed), and
//   - no entry of the member has a stray prefix (strayPrefix is 0): every
//     walk then ends at a byte within the stack's size, and goes unchecked.
// The decode stack is empty then.
//
// It hands back to the machine, the working values stored in the record,
//   - in LZW_RESUME_CODE_READY, with a code waiting, once no room is left;
//   - in LZW_PROCESS_CODE, with a code waiting and room left, for a damaged
//     code or once a code has made an entry with a stray prefix;
//   - in LZW_RESUME_EMIT_STRING, with the string or its rest on the stack,
//     when the room cannot take it all (without the run-length stage: the
//     string and the seven bytes a move may write past it);
//   - in LZW_RESUME_EMIT_REPEAT when the room ran out in a repeat: the
//     copies not written are owed, the rest of the string on the stack;
//   - in LZW_NEXT_CODE when the next code lies in a group that the input
//     handed over does not hold whole.
#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/lzw_fast.h"

#include "expanders/byte_words.h"
#include "expanders/limit_check.h"
#include "expanders/lzw_dictionary.h"
#include "expanders/string_out.h"

namespace vx {

namespace {

// The working values in plain locals of the machine's width: a byte stored
// to the output could otherwise be taken to change the record, and 16-bit
// halves packed together cost stalls. All of them stay within 16 bits.
struct CodeValues {
    unsigned remaining;
    uint8_t* out;
    unsigned room;
    unsigned firstByte;
    int currentCode;
    int previousCode;
    unsigned lastByte;
    unsigned markerSeen;
    int codeWidth;
    int maxCode;
    int tableLimit;
    int groupBits;
    int bitOffset;
    int nextFree;
    unsigned groupBytes;
    const uint8_t* readPointer;
    const uint8_t* nextGroup;
};

CodeValues loadValues(const LzwWorkRecord& w, unsigned remaining, uint8_t* out, unsigned room) {
    return {remaining,     out,          room,         w.firstByte,   w.currentCode,
            w.previousCode, w.lastByte,  w.markerSeen, w.codeWidth,   w.maxCode,
            w.tableLimit,  w.groupBits,  w.bitOffset,  w.nextFree,    w.groupBytes,
            w.readPointer, w.nextGroup};
}

void storeValues(const CodeValues& v, unsigned depth, unsigned pendingRepeats, LzwWorkRecord& w) {
    w.stackDepth = static_cast<uint16_t>(depth);
    w.pendingRepeats = static_cast<uint16_t>(pendingRepeats);
    w.firstByte = static_cast<uint16_t>(v.firstByte);
    w.currentCode = static_cast<int16_t>(v.currentCode);
    w.previousCode = static_cast<int16_t>(v.previousCode);
    w.lastByte = static_cast<uint16_t>(v.lastByte);
    w.markerSeen = static_cast<uint16_t>(v.markerSeen);
    w.codeWidth = static_cast<int16_t>(v.codeWidth);
    w.maxCode = static_cast<int16_t>(v.maxCode);
    w.groupBits = static_cast<int16_t>(v.groupBits);
    w.bitOffset = static_cast<int16_t>(v.bitOffset);
    w.nextFree = static_cast<int16_t>(v.nextFree);
    w.groupBytes = static_cast<uint16_t>(v.groupBytes);
    w.readPointer = v.readPointer;
    w.nextGroup = v.nextGroup;
}

// The walk: the chain from n down to its byte, each suffix pushed below top
// and gathered into head, which keeps the string's first eight bytes.
// Returns the first byte. Every entry's prefix lies below it (no stray
// prefix), so the walk ends at a byte within the stack's size.
inline unsigned walkChain(LzwState& s, unsigned n, uint8_t*& top, uint64_t& head) {
    while (n >= static_cast<unsigned>(CLEAR_CODE)) {
        checkWithin(n, LZW_TABLE_SIZE);
        const uint8_t b = s.suffixTable[n];
        *--top = b;
        checkWithin(top - s.decodeStack, LZW_STACK_SIZE);
        head = (head << 8) | b;
        n = s.prefixTable[n];
    }
    const unsigned first = s.suffixTable[n];
    *--top = static_cast<uint8_t>(first);
    checkWithin(top - s.decodeStack, LZW_STACK_SIZE);
    head = (head << 8) | first;
    return first;
}

// Step P for a code in the dictionary, n from 256 up: four steps down the
// chain whatever its length, without a test per step (past its end the walk
// stays on the first byte, as a byte's entry holds itself); most strings
// end within them, longer ones walk on. Pushes the string below top, which
// is the stack's end, and returns its first byte.
inline unsigned pushCode(LzwState& s, unsigned n, uint8_t*& top, uint64_t& head) {
    uint8_t* const stackEnd = top;
    checkWithin(n, LZW_TABLE_SIZE);
    const unsigned n1 = s.prefixTable[n];
    const unsigned n2 = s.prefixTable[n1];
    const unsigned n3 = s.prefixTable[n2];
    const uint32_t four = static_cast<uint32_t>(s.suffixTable[n3]) |
                          static_cast<uint32_t>(s.suffixTable[n2]) << 8 |
                          static_cast<uint32_t>(s.suffixTable[n1]) << 16 |
                          static_cast<uint32_t>(s.suffixTable[n]) << 24;
    top -= 4;
    __builtin_memcpy(top, &four, sizeof four);
    if (n3 < static_cast<unsigned>(CLEAR_CODE)) {
        const unsigned steps = 1 + (n1 >= static_cast<unsigned>(CLEAR_CODE) ? 1u : 0u) +
                               (n2 >= static_cast<unsigned>(CLEAR_CODE) ? 1u : 0u);
        head = four >> (8 * (3 - steps));
        top = stackEnd - (steps + 1);
        return static_cast<unsigned>(head & 0xFF);
    }
    head = four;
    return walkChain(s, s.prefixTable[n3], top, head);
}

// Step R: the next code into currentCode. False, and nothing read, when it
// lies in a group that the input handed over does not hold whole.
inline bool readCode(CodeValues& v) {
    if (__builtin_expect(v.bitOffset >= v.groupBits, 0)) {
        if (v.remaining - v.groupBytes < static_cast<unsigned>(v.codeWidth)) return false;
        v.readPointer = v.nextGroup;
        v.remaining -= v.groupBytes;
        v.nextGroup = v.readPointer + v.codeWidth;
        v.groupBytes = static_cast<unsigned>(v.codeWidth);
        v.bitOffset = 0;
        v.groupBits = 7 * v.codeWidth + 1;
    }
    const unsigned r = static_cast<unsigned>(v.bitOffset) & 7;
    const uint8_t* p = v.readPointer;
    unsigned code;
    // Where four bytes from the code's first one still lie in the group,
    // one load takes the whole code.
    if ((v.bitOffset & ~7) + 32 <= v.groupBits + v.codeWidth - 1) {
        uint32_t word;
        __builtin_memcpy(&word, p, sizeof word);
        code = (word >> r) & ((1u << v.codeWidth) - 1);
        p += (r + static_cast<unsigned>(v.codeWidth)) >> 3;
    } else {
        code = static_cast<unsigned>(*p++) >> r;
        unsigned got = 8 - r;
        int need = v.codeWidth - static_cast<int>(got);
        if (need >= 8) {
            code |= static_cast<unsigned>(*p++) << got;
            got += 8;
            need -= 8;
        }
        if (need > 0) code |= (static_cast<unsigned>(*p) & ((1u << need) - 1)) << got;
    }
    v.readPointer = p;
    v.bitOffset += v.codeWidth;
    v.currentCode = static_cast<int>(code);
    return true;
}

// The run-length stage on or off: each variant keeps only the working
// values it needs in registers.
template <bool RunLength>
uint16_t expandCodes(LzwState& s, LzwWorkRecord& w, unsigned& remainingAt, uint8_t*& outAt,
                     unsigned& roomAt) {
    CodeValues v = loadValues(w, remainingAt, outAt, roomAt);
    const int maxWidth = s.maxWidth;
    bool stray = false;  // an entry with a stray prefix was made
    uint8_t* const stackEnd = s.decodeStack + LZW_STACK_SIZE;
    // Bytes left on the stack when the machine takes over, and copies owed.
    unsigned depth = 0;
    unsigned pendingRepeats = 0;
    // The length of the string written last when it lies whole right behind
    // out (written here, without the run-length stage), else 0.
    unsigned behind = 0;
    uint16_t mode;

    for (;;) {
        if (v.room == 0) {
            mode = LZW_RESUME_CODE_READY;
            break;
        }
        const int n = v.currentCode;
        if (__builtin_expect(n == CLEAR_CODE, 0)) {
            v.nextFree = CLEAR_CODE;
            v.codeWidth = 9;
            v.maxCode = 0x1FF;
            v.groupBits = 0;
        } else if (__builtin_expect(stray, 0)) {
            mode = LZW_PROCESS_CODE;
            break;
        } else {
            // Step P: the code's string on the stack. Its first eight bytes
            // also gather in a register as they are pushed, so that they go
            // out without being read back right after their single-byte
            // stores.
            uint8_t* top = stackEnd;
            uint64_t head = 0;
            if (n < CLEAR_CODE) {
                // A byte: entries are only made from 256 up. A plain one
                // goes straight out.
                v.firstByte = static_cast<unsigned>(n);
                if (RunLength && __builtin_expect(v.markerSeen == 0 && n != REPEAT_MARKER, 1)) {
                    *v.out++ = static_cast<uint8_t>(n);
                    --v.room;
                    v.lastByte = v.firstByte;
                    // Nothing on the stack, and once the table is full no
                    // entry to make: straight on to the next code.
                    if (v.nextFree >= v.tableLimit) {
                        v.previousCode = v.currentCode;
                        goto next;
                    }
                } else {
                    *--top = static_cast<uint8_t>(n);
                    head = static_cast<unsigned>(n);
                }
            } else if (__builtin_expect(n < v.nextFree, 1)) {
                v.firstByte = pushCode(s, static_cast<unsigned>(n), top, head);
            } else {
                // Not in the dictionary yet: the last string and its first
                // byte, unless the last code was not in it either.
                if (__builtin_expect(v.previousCode >= v.nextFree, 0)) {
                    mode = LZW_PROCESS_CODE;
                    break;
                }
                if (!RunLength && behind != 0 && behind + 8 <= v.room) {
                    // The last string lies whole right behind out, so a copy
                    // of it takes the place of a walk down what may be a
                    // long chain, as in long runs.
                    copyBehind(v.out, behind);
                    v.out[behind] = static_cast<uint8_t>(v.firstByte);
                    ++behind;
                    v.out += behind;
                    v.room -= behind;
                    stray = makeEntry(s, v.previousCode, v.firstByte, v.tableLimit, maxWidth,
                                      v.nextFree, v.codeWidth, v.maxCode, v.groupBits);
                    v.previousCode = v.currentCode;
                    if (!readCode(v)) {
                        mode = LZW_NEXT_CODE;
                        break;
                    }
                    continue;
                }
                *--top = static_cast<uint8_t>(v.firstByte);
                head = v.firstByte;
                v.firstByte = walkChain(s, static_cast<unsigned>(v.previousCode), top, head);
            }
            stray = makeEntry(s, v.previousCode, v.firstByte, v.tableLimit, maxWidth, v.nextFree,
                              v.codeWidth, v.maxCode, v.groupBits);
            v.previousCode = v.currentCode;

            // Step E: the string out.
            if (RunLength) {
                if (top != stackEnd) {
                    const uint8_t* const rest = sendString(top, stackEnd, head, v.out, v.room,
                                                           v.markerSeen, v.lastByte, pendingRepeats);
                    if (rest != stackEnd || pendingRepeats != 0) {
                        depth = static_cast<unsigned>(stackEnd - rest);
                        mode = pendingRepeats != 0 ? LZW_RESUME_EMIT_REPEAT : LZW_RESUME_EMIT_STRING;
                        break;
                    }
                }
            } else {
                const auto length = static_cast<unsigned>(stackEnd - top);
                if (__builtin_expect(length + 8 > v.room, 0)) {
                    depth = length;
                    mode = LZW_RESUME_EMIT_STRING;
                    break;
                }
                // The whole string eight bytes a move: the last move may run
                // up to seven bytes past it, still inside the room, where the
                // next string or nothing will be written; the stack is
                // followed by the rest of the state, so reading past it stays
                // inside the block.
                storeEight(v.out, head);
                if (length > 8) copyEights(v.out + 8, top + 8, length - 8);
                v.out += length;
                v.room -= length;
                behind = length;
            }
        }
    next:
        if (!readCode(v)) {
            mode = LZW_NEXT_CODE;
            break;
        }
    }

    storeValues(v, depth, pendingRepeats, w);
    remainingAt = v.remaining;
    roomAt = v.room;
    outAt = v.out;
    return mode;
}

}  // namespace

uint16_t lzwFast(LzwState& s, LzwWorkRecord& w, unsigned& remaining, uint8_t*& out,
                 unsigned& room) {
    return w.runLength != 0 ? expandCodes<true>(s, w, remaining, out, room)
                            : expandCodes<false>(s, w, remaining, out, room);
}

}  // namespace vx

#endif
