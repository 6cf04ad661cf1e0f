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
//     string and the seven bytes a move may write past it), or when it
//     stops before a repeat that does not fit;
//   - in LZW_NEXT_CODE when the next code lies in a group that the input
//     handed over does not hold whole.
#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/lzw_fast.h"

#include "expanders/byte_words.h"
#include "expanders/lzw_dictionary.h"
#include "expanders/string_out.h"

namespace vx {

namespace {

// The run-length stage on or off: each variant keeps only the working
// values it needs in registers.
template <bool RunLength>
uint16_t expandCodes(LzwState& s, LzwWorkRecord& w, unsigned& remainingAt, uint8_t*& outAt,
                     unsigned& roomAt) {
    // Plain locals of the machine's width: a byte stored to the output could
    // otherwise be taken to change the record, and 16-bit halves packed
    // together cost stalls. All of them stay within 16 bits.
    unsigned remaining = remainingAt;
    uint8_t* out = outAt;
    unsigned room = roomAt;
    unsigned firstByte = w.firstByte;
    int currentCode = w.currentCode;
    int previousCode = w.previousCode;
    unsigned lastByte = w.lastByte;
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
    const int maxWidth = s.maxWidth;
    bool stray = false;  // an entry with a stray prefix was made

    uint16_t* const prefixTable = s.prefixTable;
    uint8_t* const suffixTable = s.suffixTable;
    uint8_t* const stackEnd = s.decodeStack + LZW_STACK_SIZE;
    // Bytes left on the stack when the machine takes over.
    unsigned depth = 0;
    // The length of the string written last when it lies whole right behind
    // out (written here, without the run-length stage), else 0.
    unsigned behind = 0;
    uint16_t mode;

    for (;;) {
        if (room == 0) {
            mode = LZW_RESUME_CODE_READY;
            break;
        }
        int n = currentCode;
        if (__builtin_expect(n == CLEAR_CODE, 0)) {
            nextFree = CLEAR_CODE;
            codeWidth = 9;
            maxCode = 0x1FF;
            groupBits = 0;
            goto readCode;
        }
        if (__builtin_expect(stray, 0)) {
            mode = LZW_PROCESS_CODE;
            break;
        }
        {
            uint8_t* top = stackEnd;
            // The string's first eight bytes also gather in a register as
            // they are pushed, so that they go out without being read back
            // from the stack right after their single-byte stores.
            uint64_t head = 0;
            if (n < CLEAR_CODE) {
                // A byte: its entry holds itself, and entries are only made
                // from 256 up. A plain one goes straight out.
                firstByte = static_cast<unsigned>(n);
                if (RunLength && __builtin_expect(markerSeen == 0 && n != REPEAT_MARKER, 1)) {
                    *out++ = static_cast<uint8_t>(n);
                    --room;
                    lastByte = firstByte;
                } else {
                    *--top = static_cast<uint8_t>(n);
                    head = static_cast<unsigned>(n);
                }
            } else if (__builtin_expect(n < nextFree, 1)) {
                // Four steps down the chain whatever its length, without a
                // test per step: past its end the walk stays on the first
                // byte. Most strings end within them; longer ones walk on.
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
                    const unsigned steps =
                        1 + (n1 >= CLEAR_CODE ? 1u : 0u) + (n2 >= CLEAR_CODE ? 1u : 0u);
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
                // Not in the dictionary yet: the last string and its first
                // byte, unless the last code was not in it either.
                if (__builtin_expect(previousCode >= nextFree, 0)) {
                    mode = LZW_PROCESS_CODE;
                    break;
                }
                if (!RunLength && behind != 0 && behind + 8 <= room) {
                    // The last string lies whole right behind out, so a copy
                    // of it takes the place of a walk down what may be a
                    // long chain, as in long runs.
                    copyBehind(out, behind);
                    out[behind] = static_cast<uint8_t>(firstByte);
                    ++behind;
                    out += behind;
                    room -= behind;
                    stray = makeEntry(s, previousCode, firstByte, tableLimit, maxWidth, nextFree,
                                      codeWidth, maxCode, groupBits);
                    previousCode = currentCode;
                    goto readCode;
                }
                *--top = static_cast<uint8_t>(firstByte);
                head = firstByte;
                n = previousCode;
                // Every entry's prefix lies below it, down to a byte.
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
            stray = makeEntry(s, previousCode, firstByte, tableLimit, maxWidth, nextFree, codeWidth,
                              maxCode, groupBits);
            previousCode = currentCode;

            if (RunLength) {
                if (top != stackEnd) {
                    const uint8_t* const rest =
                        sendString(top, stackEnd, head, out, room, markerSeen, lastByte);
                    if (rest != stackEnd) {
                        depth = static_cast<unsigned>(stackEnd - rest);
                        mode = LZW_RESUME_EMIT_STRING;
                        break;
                    }
                }
            } else {
                const auto length = static_cast<unsigned>(stackEnd - top);
                if (__builtin_expect(length + 8 > room, 0)) {
                    depth = length;
                    mode = LZW_RESUME_EMIT_STRING;
                    break;
                }
                // The whole string eight bytes a move: the last move may run
                // up to seven bytes past it, still inside the room, where the
                // next string or nothing will be written; the stack is
                // followed by the rest of the state, so reading past it stays
                // inside the block.
                storeEight(out, head);
                if (length > 8) copyEights(out + 8, top + 8, length - 8);
                out += length;
                room -= length;
                behind = length;
            }
        }

    readCode:
        if (__builtin_expect(bitOffset >= groupBits, 0)) {
            // A new group, when the input holds it whole.
            if (remaining - groupBytes < static_cast<unsigned>(codeWidth)) {
                mode = LZW_NEXT_CODE;
                break;
            }
            readPointer = nextGroup;
            remaining -= groupBytes;
            nextGroup = readPointer + codeWidth;
            groupBytes = static_cast<unsigned>(codeWidth);
            bitOffset = 0;
            groupBits = 7 * codeWidth + 1;
        }
        {
            const unsigned r = static_cast<unsigned>(bitOffset) & 7;
            const uint8_t* p = readPointer;
            unsigned code;
            // Where four bytes from the code's first one still lie in the
            // group, one load takes the whole code.
            if ((bitOffset & ~7) + 32 <= groupBits + codeWidth - 1) {
                uint32_t word;
                __builtin_memcpy(&word, p, sizeof word);
                code = (word >> r) & ((1u << codeWidth) - 1);
                p += (r + static_cast<unsigned>(codeWidth)) >> 3;
            } else {
                code = static_cast<unsigned>(*p++) >> r;
                unsigned got = 8 - r;
                int need = codeWidth - static_cast<int>(got);
                if (need >= 8) {
                    code |= static_cast<unsigned>(*p++) << got;
                    got += 8;
                    need -= 8;
                }
                if (need > 0) code |= (static_cast<unsigned>(*p) & ((1u << need) - 1)) << got;
            }
            readPointer = p;
            bitOffset += codeWidth;
            currentCode = static_cast<int>(code);
        }
    }

    w.stackDepth = static_cast<uint16_t>(depth);
    w.firstByte = static_cast<uint16_t>(firstByte);
    w.currentCode = static_cast<int16_t>(currentCode);
    w.previousCode = static_cast<int16_t>(previousCode);
    w.lastByte = static_cast<uint16_t>(lastByte);
    w.pendingRepeats = 0;
    w.markerSeen = static_cast<uint16_t>(markerSeen);
    w.codeWidth = static_cast<int16_t>(codeWidth);
    w.maxCode = static_cast<int16_t>(maxCode);
    w.groupBits = static_cast<int16_t>(groupBits);
    w.bitOffset = static_cast<int16_t>(bitOffset);
    w.nextFree = static_cast<int16_t>(nextFree);
    w.groupBytes = static_cast<uint16_t>(groupBytes);
    w.readPointer = readPointer;
    w.nextGroup = nextGroup;
    remainingAt = remaining;
    roomAt = room;
    outAt = out;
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
