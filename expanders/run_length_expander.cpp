/*
 * Method 3 expander: each call sends the handed input through the run-length stage into the
 * output, with the marker, last byte and owed copies kept in the global runLengthState between
 * calls. The plain build uses the byte-by-byte stage, the other build the stretch form. inputCount
 * comes back as the bytes taken, outputRoom as the bytes written.
 */
#include "expanders/run_length_expander.h"

#include "expanders/expander_contract.h"
#include "expanders/run_length_stage.h"
#include "expanders/string_out.h"

namespace vx {

// lastByte starts at 0: a repeat at the very start of the run copies zeros.
RunLengthState runLengthState = {0, 0, 0};

void rleReset() {
    runLengthState.markerSeen = 0;
    runLengthState.pendingRepeats = 0;
}

uint16_t rleExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint16_t lastChunk) {
    const uint16_t handed = *inputCount;
    uint8_t* out = output;
    unsigned room = *outputRoom;
#ifdef VELDORAX_PLAIN_EXPANDERS
    RunLengthValues stage{runLengthState.markerSeen, runLengthState.lastByte,
                          runLengthState.pendingRepeats};
    const uint8_t* const rest = runLengthOut(input, input + handed, out, room, stage);
#else
    // The false variant finds markers only within the room and input, so no read goes past the
    // handed bytes.
    const StringSent stage =
        sendStretches<false>(input, input + handed, out, room, runLengthState.markerSeen,
                             runLengthState.lastByte, runLengthState.pendingRepeats);
    const uint8_t* const rest = stage.rest;
    out = stage.out;
#endif
    runLengthState.markerSeen = static_cast<uint16_t>(stage.markerSeen);
    runLengthState.lastByte = static_cast<uint16_t>(stage.lastByte);
    runLengthState.pendingRepeats = static_cast<uint16_t>(stage.pendingRepeats);
    *inputCount = static_cast<uint16_t>(rest - input);
    *outputRoom = static_cast<uint16_t>(out - output);
    // 1 only once all input is taken on a last chunk (low byte nonzero) and no copies are still
    // owed.
    return (rest == input + handed && (lastChunk & 0xFF) != 0 && stage.pendingRepeats == 0) ? 1 : 0;
}

}  // namespace vx
