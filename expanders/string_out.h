// The run-length stage in its fast form: runLengthOut (run_length_stage.h)
// a stretch of plain bytes at a time, repeats as fills, and short plain
// strings of the fast paths in one move. Tests hold it to the plain form:
// the same bytes out, the same bytes taken, the same values after. Not
// built with VELDORAX_PLAIN_EXPANDERS.
#pragma once

#ifndef VELDORAX_PLAIN_EXPANDERS

#include <cstdint>

#include "expanders/byte_words.h"
#include "expanders/run_length_stage.h"

namespace vx {

// Where sendStretches stopped, and the stage's values then.
struct StringSent {
    const uint8_t* rest;  // the first byte not taken, or end
    uint8_t* out;
    unsigned markerSeen;
    unsigned lastByte;
    unsigned pendingRepeats;
};

// runLengthOut on from..end into room bytes at out, stretch by stretch.
// With ReadsPast the bytes may be read up to seven past end (a decode stack,
// which the state block follows); without, never past end (an input chunk).
// Out of line, as most strings of the fast paths are short and plain, and
// with its values passed by value, so that the caller's stay in registers.
template <bool ReadsPast>
__attribute__((noinline)) StringSent sendStretches(const uint8_t* from, const uint8_t* end,
                                                   uint8_t* out, unsigned room, unsigned markerSeen,
                                                   unsigned lastByte, unsigned pendingRepeats);

// runLengthOut on the string at top..stackEnd, with no copies owed before:
// returns where the bytes not taken begin (stackEnd once all went out).
// head holds the string's first eight bytes; the stack is followed by seven
// bytes or more of the state block, which may be read.
inline const uint8_t* sendString(const uint8_t* top, const uint8_t* stackEnd, uint64_t head,
                                 uint8_t*& out, unsigned& room, unsigned& markerSeen,
                                 unsigned& lastByte, unsigned& pendingRepeats) {
    const auto depth = static_cast<unsigned>(stackEnd - top);
    // A short string without a marker, with eight bytes of room to spare,
    // goes out in one move: it may run up to seven bytes past the string,
    // inside the room, where the next string or nothing will be written.
    // Each plain byte would have become lastByte.
    if (markerSeen == 0 && depth <= 8 && depth + 8 <= room && !markerAmong(head, depth)) {
        storeEight(out, head);
        lastByte = static_cast<uint8_t>(head >> (8 * (depth - 1)));
        out += depth;
        room -= depth;
        pendingRepeats = 0;
        return stackEnd;
    }
    const StringSent sent = sendStretches<true>(top, stackEnd, out, room, markerSeen, lastByte, 0);
    room -= static_cast<unsigned>(sent.out - out);
    out = sent.out;
    markerSeen = sent.markerSeen;
    lastByte = sent.lastByte;
    pendingRepeats = sent.pendingRepeats;
    return sent.rest;
}

}  // namespace vx

#endif
