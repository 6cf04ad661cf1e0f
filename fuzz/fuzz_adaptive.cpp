// Method 10 on arbitrary packed bytes, fed in pieces and drained into little
// room as the input's first bytes choose, with the expander contract checked
// at every step and the machine alone run beside the normal path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "expanders/adaptive_expander.h"
#include "fuzz/expander_feeder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEADER_SIZE = 5;
    if (size < HEADER_SIZE) return 0;
    const vx::fuzz::Pieces pieces{data[3] * 0x01000193u + 1, 1u + data[0],
                                  1u + ((data[1] | data[2] << 8) & 0x0FFFu)};
    // Whatever an earlier member left in the block must not matter.
    std::vector<uint8_t> state(vx::adaptiveStateSize(), data[4]);
    vx::adaptiveInit(state.data());
    std::vector<uint8_t> machineState = state;

    // An item yields at most the whole stack, each byte of which may be a
    // count of 255 behind the run-length stage.
    const size_t items = (size - HEADER_SIZE) * 8 + 1;
    const size_t bound = items * 7936 * 255;
    vx::fuzz::feedSideBySide(vx::adaptiveExpand, machineState.data(), state.data(),
                             data + HEADER_SIZE, size - HEADER_SIZE, pieces, bound);
    return 0;
}
