#include "packer/rle_encoder.h"

#include <algorithm>

#include "expanders/expander_contract.h"

namespace vx::pack {

std::vector<uint8_t> encodeRunLength(std::span<const uint8_t> data) {
    // Each step writes at most 3 bytes; a step that would pass the room made
    // so far grows it first.
    std::vector<uint8_t> packed(data.size() + data.size() / 64 + 16);
    uint8_t* out = packed.data();
    uint8_t* room = packed.data() + packed.size() - 3;
    const uint8_t* in = data.data();
    const uint8_t* const end = in + data.size();
    while (in < end) {
        if (out > room) {
            const size_t written = static_cast<size_t>(out - packed.data());
            packed.resize(packed.size() * 2);
            out = packed.data() + written;
            room = packed.data() + packed.size() - 3;
        }
        const uint8_t byte = *in;
        // Most bytes differ from the next.
        if (byte != REPEAT_MARKER && (in + 1 == end || in[1] != byte)) {
            *out++ = byte;
            ++in;
            continue;
        }
        if (byte == REPEAT_MARKER) {
            // A repeat copies the last plain byte, never a 0x90: each one is escaped.
            *out++ = REPEAT_MARKER;
            *out++ = 0;
            ++in;
            continue;
        }
        const uint8_t* const limit = in + std::min<ptrdiff_t>(255, end - in);
        const uint8_t* run = in + 1;
        while (run < limit && *run == byte) ++run;
        *out++ = byte;
        const auto length = run - in;
        if (length >= 4) {
            *out++ = REPEAT_MARKER;
            *out++ = static_cast<uint8_t>(length);
            in = run;
        } else {
            ++in;
        }
    }
    packed.resize(static_cast<size_t>(out - packed.data()));
    return packed;
}

}  // namespace vx::pack
