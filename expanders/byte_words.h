// Eight bytes at once: how the fast forms of the expanders look for the
// run-length marker, write runs and move strings, a 64-bit word at a time,
// the first byte in the word's low end. Each helper with a plain form has it
// here too, byte by byte, and tests/byte_words_test.cpp holds the two
// together. Built with VELDORAX_PLAIN_EXPANDERS, only the plain forms exist.
#pragma once

#include <cstdint>

#include "expanders/expander_contract.h"

namespace vx {

// Offset of the first REPEAT_MARKER among the count bytes at bytes, or count.
inline unsigned markerWithinBytewise(const uint8_t* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (bytes[i] == REPEAT_MARKER) return i;
    }
    return count;
}

// count copies of byte at out; returns the end of them.
inline uint8_t* fillBytewise(uint8_t* out, unsigned byte, unsigned count) {
    for (unsigned i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(byte);
    return out + count;
}

#ifdef VELDORAX_PLAIN_EXPANDERS

inline unsigned markerWithin(const uint8_t* bytes, unsigned count) {
    return markerWithinBytewise(bytes, count);
}

inline uint8_t* fillCopies(uint8_t* out, unsigned byte, unsigned count, unsigned) {
    return fillBytewise(out, byte, count);
}

#else

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

inline constexpr uint64_t EVERY_BYTE_01 = 0x0101010101010101ULL;
inline constexpr uint64_t EVERY_BYTE_80 = 0x8080808080808080ULL;
// Up to this many copies go out eight a move, beyond it one fill.
inline constexpr unsigned SHORT_RUN = 64;

inline uint64_t loadEight(const uint8_t* from) {
    uint64_t eight;
    __builtin_memcpy(&eight, from, sizeof eight);
    return eight;
}

inline void storeEight(uint8_t* to, uint64_t eight) { __builtin_memcpy(to, &eight, sizeof eight); }

// The high bit of every byte of word that may be REPEAT_MARKER: the zero-byte
// test of (word XOR marker). The lowest flag is always a true match; the
// ones above it may be false.
inline uint64_t markerFlags(uint64_t word) {
    const uint64_t x = word ^ (EVERY_BYTE_01 * REPEAT_MARKER);
    return (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
}

// Byte offset of the lowest flag of nonzero flags.
inline unsigned lowestFlagged(uint64_t flags) {
    return static_cast<unsigned>(__builtin_ctzll(flags)) >> 3;
}

// Whether the first length bytes (1 to 8) of word hold a marker.
inline bool markerAmong(uint64_t word, unsigned length) {
    uint64_t flags = markerFlags(word);
    if (length < 8) flags &= (uint64_t{1} << (8 * length)) - 1;
    return flags != 0;
}

// As markerWithinBytewise, eight bytes a step.
inline unsigned markerWithin(const uint8_t* bytes, unsigned count) {
    unsigned i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t flags = markerFlags(loadEight(bytes + i));
        if (flags != 0) return i + lowestFlagged(flags);
    }
    for (; i < count; ++i) {
        if (bytes[i] == REPEAT_MARKER) return i;
    }
    return count;
}

// As markerWithinBytewise, but may read up to seven bytes past count, which
// the caller has, and may return any value from count up when there is no
// marker among the count.
inline unsigned markerFrom(const uint8_t* bytes, unsigned count) {
    for (unsigned i = 0;; i += 8) {
        const uint64_t flags = markerFlags(loadEight(bytes + i));
        if (flags != 0) return i + lowestFlagged(flags);
        if (i + 8 >= count) return count;
    }
}

// As fillBytewise, with room bytes free at out (room >= count): a short run
// goes out eight bytes a move when the room has seven to spare behind it, as
// the bytes past the run lie inside the room, where the next output or
// nothing will be written.
inline uint8_t* fillCopies(uint8_t* out, unsigned byte, unsigned count, unsigned room) {
    if (count <= SHORT_RUN && count + 7 <= room) {
        const uint64_t eight = EVERY_BYTE_01 * (byte & 0xFF);
        for (unsigned i = 0; i < count; i += 8) storeEight(out + i, eight);
    } else {
        __builtin_memset(out, static_cast<int>(byte & 0xFF), count);
    }
    return out + count;
}

// count bytes from from to to, eight bytes a move: may read and write up to
// seven bytes past them, which the caller has.
inline void copyEights(uint8_t* to, const uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; i += 8) storeEight(to + i, loadEight(from + i));
}

// The length bytes that end at out, again at out, eight bytes a move where
// they are that many: a move may write up to seven bytes past them, which
// the caller has room for. Each move reads only bytes written before it.
inline void copyBehind(uint8_t* out, unsigned length) {
    const uint8_t* from = out - length;
    if (length >= 8) {
        copyEights(out, from, length);
    } else {
        for (unsigned i = 0; i < length; ++i) out[i] = from[i];
    }
}

#endif

}  // namespace vx
