#include "packer/rle_encoder.h"

#include "expanders/expander_contract.h"

namespace vx::pack {

std::vector<uint8_t> encodeRunLength(std::span<const uint8_t> data) {
    std::vector<uint8_t> packed;
    packed.reserve(data.size() + data.size() / 64 + 16);
    size_t i = 0;
    while (i < data.size()) {
        const uint8_t byte = data[i];
        if (byte == REPEAT_MARKER) {
            // A repeat copies the last plain byte, never a 0x90: each one is escaped.
            packed.push_back(REPEAT_MARKER);
            packed.push_back(0);
            ++i;
            continue;
        }
        size_t run = 1;
        while (run < 255 && i + run < data.size() && data[i + run] == byte) ++run;
        packed.push_back(byte);
        if (run >= 4) {
            packed.push_back(REPEAT_MARKER);
            packed.push_back(static_cast<uint8_t>(run));
            i += run;
        } else {
            ++i;
        }
    }
    return packed;
}

}  // namespace vx::pack
