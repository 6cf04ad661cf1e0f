// Method 3: run-length coding with REPEAT_MARKER.
#pragma once

#include <cstdint>

namespace vx {

// Three words in the data area, alive for the whole run.
struct RunLengthState {
    uint16_t markerSeen;      // a marker was taken, its count not yet
    uint16_t lastByte;        // the latest plain byte, which a repeat copies
    uint16_t pendingRepeats;  // copies owed, written first at the next call
};

extern RunLengthState runLengthState;

// Start of a method-3 member: clears markerSeen and pendingRepeats, keeps lastByte.
void rleReset();

// One step of the expander contract, without a state block.
uint16_t rleExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint16_t lastChunk);

}  // namespace vx
