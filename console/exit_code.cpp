#include "console/exit_code.h"

namespace vx {

uint8_t ExitCode = 0;

}  // namespace vx
