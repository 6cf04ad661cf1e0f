// The yes/no question.
#pragma once

#include <cstdint>

namespace vx {

// Writes " [Y/N]:", reads keys until Y, y, N or n, breaks the line; 1 for
// yes, 0 for no. When no key can be had any more the answer is no.
uint16_t askYesNo();

}  // namespace vx
