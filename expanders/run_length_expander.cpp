#include "expanders/run_length_expander.h"

#include "expanders/byte_words.h"
#include "expanders/expander_contract.h"

namespace vx {

// lastByte starts at 0: a repeat at the very start of the run copies zeros.
RunLengthState runLengthState = {0, 0, 0};

void rleReset() {
    runLengthState.markerSeen = 0;
    runLengthState.pendingRepeats = 0;
}

namespace {

// Below this a byte loop beats a call of the block copy.
constexpr unsigned SHORT_SPAN = 16;

}  // namespace

uint16_t rleExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint16_t lastChunk) {
    // The state in locals while the call runs: a byte stored to the output
    // could otherwise be taken to change it.
    RunLengthState work = runLengthState;
    const uint16_t handed = *inputCount;
    const uint8_t* in = input;
    uint16_t remaining = handed;
    uint8_t* out = output;
    uint16_t room = *outputRoom;

    // Copies owed from a repeat that did not fit last time come first.
    if (work.pendingRepeats != 0) {
        const unsigned now = work.pendingRepeats > room ? room : work.pendingRepeats;
        out = fillCopies(out, work.lastByte, now, room);
        work.pendingRepeats = static_cast<uint16_t>(work.pendingRepeats - now);
        room = static_cast<uint16_t>(room - now);
    }

    // A repeat: its count byte, the marker already taken.
    auto repeat = [&](uint8_t count) {
        if (count == 0) {
            *out++ = REPEAT_MARKER;
            --room;
        } else {
            const unsigned owed = count - 1u;
            const unsigned now = owed > room ? room : owed;
            out = fillCopies(out, work.lastByte, now, room);
            room = static_cast<uint16_t>(room - now);
            work.pendingRepeats = static_cast<uint16_t>(owed - now);
        }
    };

    while (room != 0 && remaining != 0) {
        if (work.markerSeen != 0) {
            const uint8_t count = *in++;
            --remaining;
            work.markerSeen = 0;
            repeat(count);
            continue;
        }
        if (*in == REPEAT_MARKER) {
            if (remaining >= 2) {
                // The marker writes nothing, so room is still left for its count.
                const uint8_t count = in[1];
                in += 2;
                remaining = static_cast<uint16_t>(remaining - 2);
                repeat(count);
            } else {
                ++in;
                --remaining;
                work.markerSeen = 1;
            }
            continue;
        }
        // Plain bytes up to the next marker, as far as both counts allow, go
        // out in one copy; each of them would have become lastByte in turn.
        const unsigned span = markerWithin(in, room < remaining ? room : remaining);
        if (span < SHORT_SPAN) {
            for (unsigned i = 0; i < span; ++i) out[i] = in[i];
        } else {
            __builtin_memcpy(out, in, span);
        }
        work.lastByte = in[span - 1];
        out += span;
        in += span;
        room = static_cast<uint16_t>(room - span);
        remaining = static_cast<uint16_t>(remaining - span);
    }

    runLengthState = work;
    *inputCount = static_cast<uint16_t>(handed - remaining);
    *outputRoom = static_cast<uint16_t>(out - output);
    return (remaining == 0 && (lastChunk & 0xFF) != 0 && work.pendingRepeats == 0) ? 1 : 0;
}

}  // namespace vx
