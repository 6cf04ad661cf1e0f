/*
 * Locates an extractor stub, reads it, strips any archive it already carries, and writes the
 * archive start and the file's own name into its configuration block. readyStub drives the path:
 * findStub picks a file beside the running program or at the build's path, and loadStub reads and
 * cuts it. A DOS and a Windows stub may be joined by combineDosAndWindows, and prepareStub patches
 * each block through patchStubConfig. Failures surface as CommandError.
 */
#include "packer/self_extractor.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "driver/archive_format.h"
#include "packer/bounded_read.h"
#include "packer/command_error.h"
#include "packer/dos_name.h"
#include "packer/dos_windows_stub.h"
#include "packer/pe_image.h"
#include "packer/stub_config.h"

namespace vx::pack {

namespace {

constexpr const char* STUB_NAME = "veldorax";
constexpr const char* DOS_STUB_NAME = "VELDORAX.EXE";
constexpr const char* WINDOWS_STUB_NAME = "VELDORAXW.EXE";
constexpr const char* DEFAULT_OWN_FILE_NAME = "VELDORAX.EXE";

// The first configuration block. A stub stored as a member of the archive
// brings a second signature along, so uniqueness cannot be asked for here.
std::optional<ConfigBlock> firstConfigBlock(std::span<const uint8_t> file) {
    static constexpr char signature[] = VELDORAX_CONFIG_SIGNATURE;
    const auto* first = reinterpret_cast<const uint8_t*>(signature);
    const auto found = std::search(file.begin(), file.end(), first, first + CONFIG_SIGNATURE_SIZE);
    const auto offset = static_cast<size_t>(found - file.begin()) + CONFIG_SIGNATURE_SIZE;
    // The block lies right behind the signature. A signature too near the end to hold a whole
    // block counts as none, and memcpy copies the block without regard to alignment.
    if (found == file.end() || offset + sizeof(ConfigBlock) > file.size()) return std::nullopt;
    ConfigBlock block;
    std::memcpy(&block, file.data() + offset, sizeof block);
    return block;
}

}  // namespace

std::string ownFileNameFor(const std::string& outputName) {
    // A name that dosNameProblem objects to falls back to DEFAULT_OWN_FILE_NAME; any other name is
    // upper-cased.
    if (!dosNameProblem(outputName).empty()) return DEFAULT_OWN_FILE_NAME;
    return upperCase(outputName);
}

std::filesystem::path findStub(const BuiltInStubs& builtIn, StubKind kind) {
    // The host stub beside vxpack goes by the built one's name: in a build
    // folder the static stub that is shipped, not the dynamic one beside it.
    const std::string hostName = builtIn.host.empty() ? STUB_NAME : builtIn.host.filename().string();
    const std::string name = kind == StubKind::Dos       ? DOS_STUB_NAME
                             : kind == StubKind::Windows ? WINDOWS_STUB_NAME
                                                         : hostName;
    std::error_code error;
    // /proc/self/exe names the running program on Linux; with the error_code overloads, a failure
    // here only skips the look beside it.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / name;
        if (std::filesystem::is_regular_file(beside, error)) return beside;
    }
    // When nothing usable lies beside vxpack, the host path is returned as it is, while a DOS or
    // Windows path must exist.
    switch (kind) {
    case StubKind::Host: return builtIn.host;
    case StubKind::Dos:
        if (!std::filesystem::is_regular_file(builtIn.dos, error)) {
            throw CommandError("no DOS extractor beside vxpack nor at " + quotedName(builtIn.dos) +
                               ": build it with 'make dos' (it needs g++-multilib), or name one "
                               "with --stub");
        }
        return builtIn.dos;
    case StubKind::Windows:
        if (!std::filesystem::is_regular_file(builtIn.windows, error)) {
            throw CommandError("no Windows extractor beside vxpack nor at " + quotedName(builtIn.windows) +
                               ": build it with 'make windows' (it needs g++-mingw-w64-i686), or name "
                               "one with --stub");
        }
        return builtIn.windows;
    }
    return builtIn.host;
}

std::vector<uint8_t> loadStub(const std::filesystem::path& path) {
    std::optional<std::vector<uint8_t>> read = readWholeFile(path, MAX_STUB_SIZE);
    if (!read) throw CommandError(quotedName(path) + " is not the extractor: it is larger than 16 MiB");
    std::vector<uint8_t> image = std::move(*read);
    const auto block = firstConfigBlock(image);
    if (!block) {
        throw CommandError(quotedName(path) + " is not the extractor: it has no configuration block");
    }
    // An archiveStart of 0, or one at or past the end, leaves the image whole. A 40000-byte file
    // whose block says 30000 is cut to its first 30000 bytes, the stub without its archive.
    if (block->archiveStart > 0 && block->archiveStart < image.size()) {
        image.resize(block->archiveStart);
    }
    return image;
}

void prepareStub(std::vector<uint8_t>& image, std::string_view ownFileName,
                 const std::filesystem::path& stubPath) {
    // The archive is appended right behind the stub, so its start is the stub's length.
    const auto archiveStart = static_cast<uint32_t>(image.size());
    // One file for DOS and Windows: the DOS stub's block in front of the PE
    // headers, the Windows stub's behind them.
    std::vector<std::span<uint8_t>> parts{std::span<uint8_t>(image)};
    if (isPeImage(image)) {
        const size_t peAt = image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | size_t{image[0x3F]} << 24;
        // The image is split only when a single block lies before the PE header; each part must
        // then hold exactly one block, since findConfigBlock rejects a repeated signature.
        if (findConfigBlock(std::span<const uint8_t>(image).first(peAt))) {
            parts = {std::span<uint8_t>(image).first(peAt), std::span<uint8_t>(image).subspan(peAt)};
        }
    }
    for (const std::span<uint8_t> part : parts) {
        const std::string problem = patchStubConfig(part, archiveStart, ownFileName);
        if (!problem.empty()) throw CommandError(quotedName(stubPath) + ": " + problem);
    }
}

std::vector<uint8_t> readyStub(const StubChoice& choice, const BuiltInStubs& builtIn,
                               const std::string& outputName) {
    std::vector<uint8_t> stub;
    std::filesystem::path named;
    // A named stub wins over the dos and windows flags; named is the path that prepareStub's error
    // messages quote.
    if (choice.path) {
        named = *choice.path;
        stub = loadStub(named);
    } else if (choice.dos && choice.windows) {
        named = findStub(builtIn, StubKind::Windows);
        stub = combineDosAndWindows(loadStub(findStub(builtIn, StubKind::Dos)), loadStub(named));
    } else {
        named = findStub(builtIn, choice.dos ? StubKind::Dos : choice.windows ? StubKind::Windows : StubKind::Host);
        stub = loadStub(named);
    }
    prepareStub(stub, ownFileNameFor(outputName), named);
    return stub;
}

}  // namespace vx::pack
