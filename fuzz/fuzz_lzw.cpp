// Methods 8 and 9 on arbitrary bytes, fed in pieces and drained into little
// room as the first bytes of the input choose, with the expander contract
// checked at every step and the machine alone run beside the normal path.
// The state blocks live across inputs, as the block does across members,
// and are sometimes filled with noise first, as another method would leave
// it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "expanders/lzw_expander.h"
#include "fuzz/expander_feeder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> block(vx::lzwStateSize());
    static std::vector<uint8_t> machineBlock(vx::lzwStateSize());
    if (size < 5) return 0;
    // data[0]: bit 0 run-length stage, bits 1-4 maximum width (above 13 too),
    // bit 5 noise in the block.
    const uint8_t mode = data[0];
    vx::fuzz::Pieces pieces{0x9E3779B9u ^ (uint32_t{data[1]} << 8 | data[2]), data[3] % 33u,
                            data[4] < 128 ? data[4] % 8u + 1 : 4096u};
    if (mode & 0x20) {
        for (auto& b : block) b = static_cast<uint8_t>(pieces.next(256));
    }
    vx::lzwInit(block.data(), static_cast<uint16_t>((mode >> 1) & 0x0F), mode & 1);
    machineBlock = block;

    // A code yields at most the whole stack, each byte of which may be a
    // count of 255 behind the run-length stage.
    const size_t codes = (size - 5) * 8 / 9 + 1;
    const size_t bound = codes * 8192 * ((mode & 1) ? 255 : 1);
    vx::fuzz::feedSideBySide(vx::lzwExpand, machineBlock.data(), block.data(), data + 5, size - 5,
                             pieces, bound);
    return 0;
}
