/*
 * Locates the single configuration block behind its signature and overwrites it with the archive
 * start and the own name.
 */
#include "packer/stub_config.h"

#include <algorithm>
#include <cstring>

namespace vx::pack {

std::optional<size_t> findConfigBlock(std::span<const uint8_t> image) {
    static constexpr char signature[] = VELDORAX_CONFIG_SIGNATURE;
    const auto* first = reinterpret_cast<const uint8_t*>(signature);
    const auto* last = first + CONFIG_SIGNATURE_SIZE;
    const auto found = std::search(image.begin(), image.end(), first, last);
    if (found == image.end()) return std::nullopt;
    // Any second occurrence, searched from one byte past the first, makes the block ambiguous.
    if (std::search(found + 1, image.end(), first, last) != image.end()) return std::nullopt;
    const size_t offset = static_cast<size_t>(found - image.begin()) + CONFIG_SIGNATURE_SIZE;
    if (offset + sizeof(ConfigBlock) > image.size()) return std::nullopt;
    return offset;
}

std::string patchStubConfig(std::span<uint8_t> image, uint32_t archiveStart,
                            std::string_view ownFileName) {
    // A name shorter than MEMBER_NAME_SIZE leaves at least one zero byte behind it in the zeroed
    // block.
    if (ownFileName.size() >= MEMBER_NAME_SIZE) {
        return "file name longer than 12 characters: " + std::string(ownFileName);
    }
    const auto offset = findConfigBlock(image);
    if (!offset) return "no configuration block found in the stub";
    // The block is zero-initialised, so every other field of the stub's block is overwritten with
    // zeros.
    ConfigBlock block{};
    block.archiveStart = archiveStart;
    std::memcpy(block.ownFileName, ownFileName.data(), ownFileName.size());
    std::memcpy(image.data() + *offset, &block, sizeof block);
    return {};
}

}  // namespace vx::pack
