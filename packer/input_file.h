// The files a create command packs: checked before any packing starts, so
// that a bad input costs no time and leaves nothing behind.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

namespace vx::pack {

struct InputFile {
    std::filesystem::path path;
    uint64_t size = 0;
    std::time_t modified = 0;
    // Which file it is, whatever it was called.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Throws CommandError for a file that is missing, unreadable, a folder or
// anything but a regular file, or too large for a member.
InputFile examineInput(const std::filesystem::path& path);

// Its bytes; throws CommandError when it cannot be read or has grown past
// what a member can hold since it was examined.
std::vector<uint8_t> readInput(const InputFile& input);

}  // namespace vx::pack
