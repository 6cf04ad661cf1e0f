// Method 3 on arbitrary bytes, fed in pieces and drained into little room as
// the first bytes of the input choose, with the expander contract checked at
// every step.
#include <cstddef>
#include <cstdint>

#include "expanders/run_length_expander.h"
#include "fuzz/expander_feeder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const vx::fuzz::Pieces pieces{0x9E3779B9u ^ (uint32_t{data[0]} << 8 | data[1]), data[2] % 33u,
                                  data[3] < 128 ? data[3] % 8u + 1 : 4096u};
    // lastByte carries over from whatever member ran before.
    vx::rleReset();
    vx::fuzz::feedExpander(vx::runLengthStep, nullptr, data + 4, size - 4, pieces, (size - 4) * 255);
    return 0;
}
