// Reads the archive's records: text records are written, damaged headers are
// stepped over, and the next member header is left in context.header.
#pragma once

#include <cstdint>

#include "driver/extraction_context.h"

namespace vx {

// 1: a member header (method 1 to 10) stands in context.header and the file
// position is right behind it. 0: stop (end record, end of file, read error).
uint16_t readNextHeader();

// The plausibility test on any header (the packing tool uses it too).
uint16_t isMemberHeaderPlausible(const MemberHeader& header);

}  // namespace vx
