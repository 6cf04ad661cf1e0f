#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/string_out.h"

namespace vx {

namespace {

// Below this a byte loop beats a call of the block copy.
constexpr unsigned SHORT_SPAN = 16;

}  // namespace

template <bool ReadsPast>
StringSent sendStretches(const uint8_t* p, const uint8_t* end, uint8_t* out, unsigned roomGiven,
                         unsigned markerSeen, unsigned lastByte, unsigned pendingRepeats) {
    uint8_t* const outEnd = out + roomGiven;
    // Copies, as many as fit, the rest owed.
    const auto repeat = [&](unsigned copies) {
        const auto room = static_cast<unsigned>(outEnd - out);
        const unsigned now = copies < room ? copies : room;
        out = fillCopies(out, lastByte, now, room);
        pendingRepeats = copies - now;
    };
    if (pendingRepeats != 0) repeat(pendingRepeats);
    while (p != end && out != outEnd) {
        const auto room = static_cast<unsigned>(outEnd - out);
        if (markerSeen != 0 || *p == REPEAT_MARKER) {
            // A marker writes nothing, so the room still takes its count,
            // which is read at once when it is there.
            if (markerSeen == 0 && ++p == end) {
                markerSeen = 1;
                break;
            }
            markerSeen = 0;
            const unsigned count = *p++;
            if (count == 0) {
                *out++ = REPEAT_MARKER;
            } else {
                repeat(count - 1);
            }
        } else {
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
            } else if (span < SHORT_SPAN) {
                for (unsigned i = 0; i < span; ++i) out[i] = p[i];
            } else {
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
