// Windows programs (PE32) as stubs: the file's checksum, and one file that
// carries the DOS stub in front of the Windows stub, so that DOS runs the
// one and Windows the other.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vx::pack {

// Whether image is a PE file: an MZ header whose pointer at 3Ch leads to
// "PE\0\0".
bool isPeImage(std::span<const uint8_t> image);

// The PE checksum of a file that begins with head (a PE image, whose
// checksum field counts as 0), taken piece by piece.
class PeChecksum {
public:
    explicit PeChecksum(std::span<const uint8_t> head);
    void add(std::span<const uint8_t> bytes);
    // Writes the checksum of everything added into head's field.
    void writeInto(std::span<uint8_t> head) const;

private:
    uint64_t sum_ = 0;
    uint64_t length_ = 0;
    size_t field_;
};

// The PE checksum of head followed by tail (the whole file), written into
// head.
void updatePeChecksum(std::span<uint8_t> head, std::span<const uint8_t> tail = {});

// The DOS stub, then the Windows stub's PE headers at the next multiple of
// 8 (the DOS stub's MZ header points there), then its sections, moved by a
// multiple of the file alignment so that the first begins right behind the
// headers. The DOS stub's MZ header must have room for the pointer (64
// bytes), and the DOS stub with the PE headers must end before the first
// section's address (the Windows stub is linked with a section alignment of
// 0x8000 for that). Throws CommandError when either stub does not allow it.
std::vector<uint8_t> combineDosAndWindows(std::span<const uint8_t> dosStub,
                                          std::span<const uint8_t> windowsStub);

}  // namespace vx::pack
