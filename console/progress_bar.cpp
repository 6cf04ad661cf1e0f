#include "console/progress_bar.h"

#include "console/console_text.h"

namespace vx {

void advanceProgressBar(uint32_t done, uint32_t total, uint16_t width, uint16_t& drawnCells) {
    // Scale both into 16 bits, keeping their ratio, so the product fits 32 bits.
    while ((done >> 16) != 0 || (total >> 16) != 0) {
        done >>= 1;
        total >>= 1;
    }
    uint32_t cells = width;
    if (total != 0) {
        cells = done * width / total;
        if (cells > width) cells = width;
    }
    const uint16_t old = drawnCells;
    drawnCells = static_cast<uint16_t>(cells);
    for (uint32_t i = old; i < cells; ++i) writeChar(FULL_BLOCK);
}

}  // namespace vx
