#include "driver/record_reader.h"

namespace vx {

uint16_t isMemberHeaderPlausible(const MemberHeader&) { return 0; }

}  // namespace vx
