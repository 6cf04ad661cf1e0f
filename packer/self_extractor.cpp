#include "packer/self_extractor.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "driver/archive_format.h"
#include "packer/bounded_read.h"
#include "packer/command_error.h"
#include "packer/dos_name.h"
#include "packer/stub_config.h"

namespace vx::pack {

namespace {

constexpr const char* STUB_NAME = "veldorax";
constexpr const char* DOS_STUB_NAME = "VELDORAX.EXE";
constexpr const char* DEFAULT_OWN_FILE_NAME = "VELDORAX.EXE";

// The first configuration block. A stub stored as a member of the archive
// brings a second signature along, so uniqueness cannot be asked for here.
std::optional<ConfigBlock> firstConfigBlock(std::span<const uint8_t> file) {
    static constexpr char signature[] = VELDORAX_CONFIG_SIGNATURE;
    const auto* first = reinterpret_cast<const uint8_t*>(signature);
    const auto found = std::search(file.begin(), file.end(), first, first + CONFIG_SIGNATURE_SIZE);
    const auto offset = static_cast<size_t>(found - file.begin()) + CONFIG_SIGNATURE_SIZE;
    if (found == file.end() || offset + sizeof(ConfigBlock) > file.size()) return std::nullopt;
    ConfigBlock block;
    std::memcpy(&block, file.data() + offset, sizeof block);
    return block;
}

}  // namespace

std::string ownFileNameFor(const std::string& outputName) {
    if (!dosNameProblem(outputName).empty()) return DEFAULT_OWN_FILE_NAME;
    return upperCase(outputName);
}

std::filesystem::path findStub(const BuiltInStubs& builtIn, bool dos) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / (dos ? DOS_STUB_NAME : STUB_NAME);
        if (std::filesystem::is_regular_file(beside, error)) return beside;
    }
    if (!dos) return builtIn.host;
    if (!std::filesystem::is_regular_file(builtIn.dos, error)) {
        throw CommandError("no DOS extractor beside vxpack nor at " + quotedName(builtIn.dos) +
                           ": build it with 'make dos' (it needs g++-multilib), or name one "
                           "with --stub");
    }
    return builtIn.dos;
}

std::vector<uint8_t> loadStub(const std::filesystem::path& path) {
    std::optional<std::vector<uint8_t>> read = readWholeFile(path, MAX_STUB_SIZE);
    if (!read) throw CommandError(quotedName(path) + " is not the extractor: it is larger than 16 MiB");
    std::vector<uint8_t> image = std::move(*read);
    const auto block = firstConfigBlock(image);
    if (!block) {
        throw CommandError(quotedName(path) + " is not the extractor: it has no configuration block");
    }
    if (block->archiveStart > 0 && block->archiveStart < image.size()) {
        image.resize(block->archiveStart);
    }
    return image;
}

void prepareStub(std::vector<uint8_t>& image, std::string_view ownFileName,
                 const std::filesystem::path& stubPath) {
    const std::string problem =
        patchStubConfig(image, static_cast<uint32_t>(image.size()), ownFileName);
    if (!problem.empty()) throw CommandError(quotedName(stubPath) + ": " + problem);
}

}  // namespace vx::pack
