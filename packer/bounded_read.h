// Reading a file that should be an archive or a self-extracting file, in
// bounded pieces: an endless or huge input is turned away as soon as it is
// clear that it cannot be one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vx::pack {

// The largest extractor vxpack attaches: its configuration block lies within
// this many bytes of a self-extracting file's start.
inline constexpr uint64_t MAX_STUB_SIZE = uint64_t{16} << 20;

// An extractor reaches its archive through 32-bit file positions.
inline constexpr uint64_t MAX_ARCHIVE_FILE_SIZE = UINT32_MAX;

// The whole file. Throws CommandError naming it when it cannot be read, is
// larger than MAX_ARCHIVE_FILE_SIZE, or reaches MAX_STUB_SIZE bytes without
// beginning with a record or holding a configuration block.
std::vector<uint8_t> readArchiveInput(const std::filesystem::path& path);

}  // namespace vx::pack
