#include "expanders/run_length_expander.h"

namespace vx {

RunLengthState runLengthState;

void rleReset() {}

uint16_t rleExpand(const uint8_t*, uint16_t*, uint8_t*, uint16_t* outputRoom, uint16_t) {
    *outputRoom = 0;
    return 1;
}

}  // namespace vx
