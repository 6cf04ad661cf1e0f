// Feeds an expander through the feeding engine, as the expansion loop does:
// the packed bytes in chunks as large as the input buffer, the output
// gathered in a window of the same size. Reading copies from memory and
// flushing keeps the output only when asked to, so only the expander's own
// work is left to measure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "expanders/expander_contract.h"

namespace vx::bench {

// The buffer sizes the stub takes with the default memory.
inline constexpr uint16_t LOOP_BUFFER_SIZE = 65024;

enum class Method : uint8_t { RunLength = 3, LzwRle = 8, Lzw = 9, Adaptive = 10 };

class LoopFeeder {
public:
    LoopFeeder();

    // Expands one member; packed is what vxpack stores for the method (for
    // method 8 the width byte first). Returns the number of bytes produced.
    // When sink is given, every flushed piece of output is appended to it.
    size_t expand(Method method, std::span<const uint8_t> packed,
                  std::vector<uint8_t>* sink = nullptr);

private:
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
    std::vector<uint8_t> state_;
};

}  // namespace vx::bench
