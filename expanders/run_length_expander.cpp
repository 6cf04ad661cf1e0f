#include "expanders/run_length_expander.h"

#include "expanders/expander_contract.h"

namespace vx {

// lastByte starts at 0: a repeat at the very start of the run copies zeros.
RunLengthState runLengthState = {0, 0, 0};

void rleReset() {
    runLengthState.markerSeen = 0;
    runLengthState.pendingRepeats = 0;
}

namespace {

uint8_t* writeCopies(uint8_t* out, uint8_t byte, uint16_t count) {
    for (; count != 0; --count) *out++ = byte;
    return out;
}

}  // namespace

uint16_t rleExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint16_t lastChunk) {
    RunLengthState& s = runLengthState;
    const uint16_t roomGiven = *outputRoom;
    const uint16_t available = *inputCount;
    uint16_t room = roomGiven;
    uint16_t left = available;
    uint8_t* out = output;
    const auto last = static_cast<uint8_t>(s.lastByte);

    // Copies owed from a repeat that did not fit last time come first.
    if (s.pendingRepeats != 0) {
        const uint16_t now = s.pendingRepeats > room ? room : s.pendingRepeats;
        out = writeCopies(out, last, now);
        s.pendingRepeats = static_cast<uint16_t>(s.pendingRepeats - now);
        room = static_cast<uint16_t>(room - now);
    }

    while (room != 0 && left != 0) {
        const uint8_t b = *input++;
        --left;
        if (s.markerSeen != 0) {
            s.markerSeen = 0;
            if (b == 0) {
                *out++ = REPEAT_MARKER;
                --room;
            } else {
                const uint16_t owed = static_cast<uint16_t>(b - 1);
                const uint16_t now = owed > room ? room : owed;
                out = writeCopies(out, static_cast<uint8_t>(s.lastByte), now);
                room = static_cast<uint16_t>(room - now);
                s.pendingRepeats = static_cast<uint16_t>(owed - now);
            }
        } else if (b == REPEAT_MARKER) {
            s.markerSeen = 1;
        } else {
            s.lastByte = b;
            *out++ = b;
            --room;
        }
    }

    *inputCount = static_cast<uint16_t>(available - left);
    *outputRoom = static_cast<uint16_t>(roomGiven - room);
    return (left == 0 && (lastChunk & 0xFF) != 0 && s.pendingRepeats == 0) ? 1 : 0;
}

}  // namespace vx
