// Reading whole files in bounded pieces: an input that is too large, or
// endless, is turned away as soon as that is clear, not once memory runs out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vx::pack {

// The largest extractor vxpack attaches: its configuration block lies within
// this many bytes of a self-extracting file's start.
inline constexpr uint64_t MAX_STUB_SIZE = uint64_t{16} << 20;

// An extractor reaches its archive through 32-bit file positions.
inline constexpr uint64_t MAX_ARCHIVE_FILE_SIZE = UINT32_MAX;

// Sees the bytes read so far after each piece; may throw to stop the reading.
using PieceCheck = std::function<void(const std::vector<uint8_t>& bytes)>;

// The whole file, when it holds at most limit bytes; none when it holds more
// (a regular file is then not read at all). Throws CommandError naming it
// when it cannot be read or is a folder.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, uint64_t limit,
                                                  const PieceCheck& check = {});

}  // namespace vx::pack
