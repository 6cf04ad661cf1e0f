// One file for DOS and Windows: the DOS stub is the MZ program in front of
// the Windows stub's PE headers, so that DOS runs the one and Windows the
// other.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vx::pack {

// The DOS stub, its MZ header grown to 64 bytes for the pointer to the PE
// header where it is shorter, then the Windows stub's PE headers at the next
// multiple of 8 (the pointer leads there), then its sections, moved by a
// multiple of the file alignment so that the first begins right behind the
// headers; the checksum is that of the result. The DOS stub with the PE
// headers must end before the first section's address (the Windows stub is
// linked with a section alignment of 0x8000 for that). Throws CommandError
// when either stub does not allow it.
std::vector<uint8_t> combineDosAndWindows(std::span<const uint8_t> dosStub,
                                          std::span<const uint8_t> windowsStub);

}  // namespace vx::pack
