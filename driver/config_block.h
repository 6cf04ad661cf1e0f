// The configuration block as the running program sees it.
#pragma once

#include "driver/archive_format.h"

namespace vx {

// Reads the block from the image at run time (the compiler may not fold it).
ConfigBlock readConfigBlock();

}  // namespace vx
