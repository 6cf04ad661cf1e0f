// The test build's report of the data segment and its blocks
// (VELDORAX_DOS_MEMORY_REPORT); read by assembly too.
#pragma once

// What the start-up code fills the unused stack with.
#define DOS_STACK_MARK 0xA5

#ifdef __cplusplus
namespace vx {
// Writes the data segment, the window, the blocks handed out, the deepest
// stack use and the count of reads to standard output.
void reportDosMemory();
}  // namespace vx
#endif
