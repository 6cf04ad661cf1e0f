#include "expanders/adaptive_expander.h"

namespace vx {

uint16_t adaptiveStateSize() { return 40214; }

void adaptiveInit(uint8_t*) {}

uint16_t adaptiveExpand(const uint8_t*, uint16_t*, uint8_t*, uint16_t* outputRoom, uint8_t*,
                        uint16_t) {
    *outputRoom = 0;
    return 1;
}

}  // namespace vx
