#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/string_out.h"

namespace vx {

StringSent sendStretches(const uint8_t* top, const uint8_t* stackEnd, uint8_t* out, unsigned roomGiven,
                         unsigned markerSeen, unsigned lastByte) {
    const uint8_t* p = top;
    const uint8_t* const outEnd = out + roomGiven;
    while (p != stackEnd && out != outEnd) {
        const auto room = static_cast<unsigned>(outEnd - out);
        if (markerSeen != 0) {
            const unsigned count = *p;
            if (count == 0) {
                *out++ = REPEAT_MARKER;
            } else {
                if (count - 1 > room) break;
                out = fillCopies(out, lastByte, count - 1, room);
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
            unsigned span = markerFrom(p, left);
            if (span > left) span = left;
            if (span > room) span = room;
            if (span + 7 <= room) {
                copyEights(out, p, span);
            } else {
                for (unsigned i = 0; i < span; ++i) out[i] = p[i];
            }
            lastByte = p[span - 1];
            out += span;
            p += span;
        }
    }
    return {p, out, markerSeen, lastByte};
}

}  // namespace vx

#endif
