// Turns one member's packed bytes into the contents of its output file.
#pragma once

#include <cstdint>

namespace vx {

// 1 when the member's output is complete, its CRC matches the header's and
// all of it was written to context.outputHandle; 0 on a failure, already
// reported. The archive's position is the member's first packed byte. On 1
// the line is left open with the cursor on the bar's first cell, for the
// caller to say how the member ended.
uint16_t expandMember();

// Where the member's line is not what a failure's message stands on (quiet,
// or the Unix console), the message names the member first.
void nameMemberInMessage();

}  // namespace vx
