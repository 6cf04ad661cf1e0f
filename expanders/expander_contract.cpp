#include "expanders/expander_contract.h"

namespace vx {

void copyWorkingRecord(void* destination, const void* source, uint16_t count) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    if (count & 1) {
        *to++ = *from++;
    }
    for (uint16_t words = count >> 1; words != 0; --words) {
        // A word at a time, low byte first, as the 16-bit string move does.
        to[0] = from[0];
        to[1] = from[1];
        to += 2;
        from += 2;
    }
}

}  // namespace vx
