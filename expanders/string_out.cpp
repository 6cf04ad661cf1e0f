#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/string_out.h"

namespace vx {

namespace {

// Up to this many bytes, moves of eight beat a call of the block copy,
// whose start-up in some C libraries is long.
constexpr unsigned LONG_SPAN = 256;

// span bytes from from to to, neither read nor written past them.
inline void copySpan(uint8_t* to, const uint8_t* from, unsigned span) {
    if (span < 8) {
        for (unsigned i = 0; i < span; ++i) to[i] = from[i];
    } else if (span <= LONG_SPAN) {
        // Eight a move, the last move ending with the span (it may cover
        // bytes already copied).
        for (unsigned i = 0; i + 8 < span; i += 8) storeEight(to + i, loadEight(from + i));
        storeEight(to + span - 8, loadEight(from + span - 8));
    } else {
        __builtin_memcpy(to, from, span);
    }
}

struct Filled {
    uint8_t* out;
    unsigned owed;
};

// Copies of byte at out, as many as fit before outEnd; the rest owed. Out
// of line: a repeat is rare beside plain bytes, and one copy of the fill
// serves every place that writes one.
__attribute__((noinline)) Filled fillUpTo(uint8_t* out, uint8_t* outEnd, unsigned byte,
                                          unsigned copies) {
    const auto room = static_cast<unsigned>(outEnd - out);
    const unsigned now = copies < room ? copies : room;
    return {fillCopies(out, byte, now, room), copies - now};
}

}  // namespace

template <bool ReadsPast>
StringSent sendStretches(const uint8_t* p, const uint8_t* end, uint8_t* out, unsigned roomGiven,
                         unsigned markerSeen, unsigned lastByte, unsigned pendingRepeats) {
    uint8_t* const outEnd = out + roomGiven;
    // Copies, as many as fit, the rest owed.
    // Where a call begins, out of line.
    const auto repeatOutOfLine = [&](unsigned copies) {
        const Filled filled = fillUpTo(out, outEnd, lastByte, copies);
        out = filled.out;
        pendingRepeats = filled.owed;
    };
    // In the loop, a short run inline.
    const auto repeat = [&](unsigned copies) {
        if (copies <= SHORT_RUN && copies + 7 <= static_cast<unsigned>(outEnd - out)) {
            // A short run eight bytes a move, inside the room.
            const uint64_t eight = EVERY_BYTE_01 * (lastByte & 0xFF);
            for (unsigned i = 0; i < copies; i += 8) storeEight(out + i, eight);
            out += copies;
            pendingRepeats = 0;
        } else {
            repeatOutOfLine(copies);
        }
    };
    if (pendingRepeats != 0) repeatOutOfLine(pendingRepeats);
    // A marker taken at the end of the last call: its count comes first.
    // From here on a marker's count is read with it wherever it is there.
    if (markerSeen != 0 && p != end && out != outEnd) {
        markerSeen = 0;
        const unsigned count = *p++;
        if (count == 0) {
            *out++ = REPEAT_MARKER;
        } else {
            repeatOutOfLine(count - 1);
        }
    }
    while (p != end && out != outEnd) {
        if (*p == REPEAT_MARKER) {
            // A marker writes nothing, so the room still takes its count.
            // Markers that stand for themselves, one pair after another as
            // in a run of the marker byte, go on in this loop.
            bool ends = false;
            do {
                if (end - p < 2) {
                    ++p;
                    markerSeen = 1;
                    ends = true;
                    break;
                }
                const unsigned count = p[1];
                p += 2;
                if (count != 0) {
                    repeat(count - 1);
                    break;
                }
                *out++ = REPEAT_MARKER;
            } while (p != end && out != outEnd && *p == REPEAT_MARKER);
            if (ends) break;
        } else {
            const auto room = static_cast<unsigned>(outEnd - out);
            // Plain bytes up to the next marker, as far as the room takes
            // them, in one copy; each of them would have become lastByte.
            const auto left = static_cast<unsigned>(end - p);
            unsigned span;
            if (ReadsPast) {
                span = markerFrom(p, left);
                if (span > left) span = left;
                if (span > room) span = room;
            } else {
                span = markerWithin(p, room < left ? room : left);
            }
            if (ReadsPast && span + 7 <= room) {
                // Eight bytes a move where the room has seven to spare.
                copyEights(out, p, span);
            } else if (!ReadsPast) {
                copySpan(out, p, span);
            } else {
                // A string that reaches the end of the room: once a call.
                __builtin_memcpy(out, p, span);
            }
            lastByte = p[span - 1];
            out += span;
            p += span;
        }
    }
    return {p, out, markerSeen, lastByte, pendingRepeats};
}

template StringSent sendStretches<true>(const uint8_t*, const uint8_t*, uint8_t*, unsigned, unsigned,
                                        unsigned, unsigned);
template StringSent sendStretches<false>(const uint8_t*, const uint8_t*, uint8_t*, unsigned,
                                         unsigned, unsigned, unsigned);

}  // namespace vx

#endif
