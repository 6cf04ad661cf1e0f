// A decoded string out of the decode stack through the run-length stage, as
// the fast paths of the LZW and adaptive expanders write it: short plain
// strings in one move, the rest stretch by stretch, repeats as fills. Not
// built with VELDORAX_PLAIN_EXPANDERS.
#pragma once

#ifndef VELDORAX_PLAIN_EXPANDERS

#include <cstdint>

#include "expanders/byte_words.h"

namespace vx {

// Where sendStretches stopped, and the run-length stage's values then.
struct StringSent {
    const uint8_t* rest;  // the first byte not sent, or stackEnd
    uint8_t* out;
    unsigned markerSeen;
    unsigned lastByte;
};

// The rest of sendString: stretch by stretch. Out of line, as most strings
// are short and plain, and with its values passed by value, so that the
// caller's stay in registers.
__attribute__((noinline)) StringSent sendStretches(const uint8_t* top, const uint8_t* stackEnd,
                                                   uint8_t* out, unsigned room, unsigned markerSeen,
                                                   unsigned lastByte);

// Sends the string at top..stackEnd out, as the byte-by-byte emission would
// and as far as the room takes it, and returns where the bytes not sent
// begin (stackEnd once all went out). Like that emission it takes no byte
// once the room is used up, and it leaves a repeat that does not fit to it,
// its count unread, so that it owes the copies exactly as it would. head
// holds the string's first eight bytes; the stack is followed by seven
// bytes or more of the state block, which may be read.
inline const uint8_t* sendString(const uint8_t* top, const uint8_t* stackEnd, uint64_t head,
                                 uint8_t*& out, unsigned& room, unsigned& markerSeen,
                                 unsigned& lastByte) {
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
        return stackEnd;
    }
    const StringSent sent = sendStretches(top, stackEnd, out, room, markerSeen, lastByte);
    room -= static_cast<unsigned>(sent.out - out);
    out = sent.out;
    markerSeen = sent.markerSeen;
    lastByte = sent.lastByte;
    return sent.rest;
}

}  // namespace vx

#endif
