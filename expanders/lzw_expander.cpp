#include "expanders/lzw_expander.h"

namespace vx {

uint16_t lzwStateSize() { return 0; }

void lzwInit(uint8_t*, uint16_t, uint16_t) {}

uint16_t lzwExpand(const uint8_t*, uint16_t*, uint8_t*, uint16_t* outputRoom, uint8_t*, uint16_t) {
    *outputRoom = 0;
    return 1;
}

}  // namespace vx
