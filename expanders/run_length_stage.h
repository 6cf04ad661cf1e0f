// The run-length stage in its plain form, byte by byte: the whole of method
// 3 and the second stage of methods 8 and 10. string_out.h is its fast form,
// which tests hold to this one.
#pragma once

#include <cstdint>

#include "expanders/expander_contract.h"

namespace vx {

// The stage's values between bytes; each expander keeps them in a record of
// its own.
struct RunLengthValues {
    unsigned markerSeen;      // a marker was taken, its count not yet
    unsigned lastByte;        // the latest plain byte, which a repeat copies
    unsigned pendingRepeats;  // copies owed, written first at the next call
};

// Sends the bytes from..end through the stage into out, as far as the room
// takes them: a plain byte goes out and becomes lastByte; a marker waits
// for its count; count 0 writes the marker itself, count N from 1 writes
// N - 1 copies of lastByte. Copies owed from before go first, and copies
// that do not fit are left owed. No byte is taken once the room is used up,
// not even a marker. Returns where the bytes not taken begin.
inline const uint8_t* runLengthOut(const uint8_t* from, const uint8_t* end, uint8_t*& out,
                                   unsigned& room, RunLengthValues& stage) {
    const auto owe = [&](unsigned copies) {
        const unsigned now = copies < room ? copies : room;
        for (unsigned i = 0; i < now; ++i) out[i] = static_cast<uint8_t>(stage.lastByte);
        out += now;
        room -= now;
        stage.pendingRepeats = copies - now;
    };
    if (stage.pendingRepeats != 0) owe(stage.pendingRepeats);
    while (from != end && room != 0) {
        const uint8_t b = *from++;
        if (stage.markerSeen != 0) {
            stage.markerSeen = 0;
            if (b == 0) {
                *out++ = REPEAT_MARKER;
                --room;
            } else {
                owe(b - 1u);
            }
        } else if (b == REPEAT_MARKER) {
            stage.markerSeen = 1;
        } else {
            *out++ = b;
            --room;
            stage.lastByte = b;
        }
    }
    return from;
}

}  // namespace vx
