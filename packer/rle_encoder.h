// Run-length coding with REPEAT_MARKER: the packed form of method 3 and the
// first stage of methods 8 and 10.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vx::pack {

// A byte 0x90 becomes 90 00; a run of 4 to 255 equal bytes (other than 0x90)
// becomes the byte, 90 and the run's length; longer runs are split. Every
// repeat follows a literal of its own, so the result never depends on what an
// earlier member left behind.
std::vector<uint8_t> encodeRunLength(std::span<const uint8_t> data);

}  // namespace vx::pack
