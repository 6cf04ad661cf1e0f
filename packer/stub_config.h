// Finds and patches the configuration block of a stub image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/archive_format.h"

namespace vx::pack {

// Offset of the ConfigBlock (right behind its signature) in image; none when
// the signature is missing or occurs more than once.
std::optional<size_t> findConfigBlock(std::span<const uint8_t> image);

// Writes archiveStart and ownFileName (at most 12 characters) into image.
// Returns an error message, or an empty string on success.
std::string patchStubConfig(std::span<uint8_t> image, uint32_t archiveStart,
                            std::string_view ownFileName);

}  // namespace vx::pack
