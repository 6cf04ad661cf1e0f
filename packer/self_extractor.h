// The extractor stub: where it is found, how it is made ready to carry an
// archive, and how the archive is found again in a finished file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::pack {

// File positions in the extractor are 32-bit.
inline constexpr uint64_t SELF_EXTRACTOR_SIZE_LIMIT = UINT32_MAX;

// The name a self-extracting file called outputName opens itself by where
// the system cannot tell it its own path (DOS 2): that name when it is a DOS
// name, else the extractor's own default.
std::string ownFileNameFor(const std::string& outputName);

// Where the build put the stubs: the host's, and the DOS one where the
// compiler could make it.
struct BuiltInStubs {
    std::filesystem::path host;
    std::filesystem::path dos;
};

// The stub of the kind asked for beside the running program, else where the
// build put it. Throws CommandError when there is no DOS stub.
std::filesystem::path findStub(const BuiltInStubs& builtIn, bool dos);

// The stub's image; a stub that already carries an archive is cut where its
// configuration block says the archive starts. Throws CommandError, also for
// a file larger than any extractor.
std::vector<uint8_t> loadStub(const std::filesystem::path& path);

// Writes archiveStart (the image's length) and ownFileName into the image.
// Throws CommandError when the image has no configuration block.
void prepareStub(std::vector<uint8_t>& image, std::string_view ownFileName,
                 const std::filesystem::path& stubPath);

struct ArchiveLocation {
    bool selfExtracting = false;
    uint64_t start = 0;  // may lie beyond the end of a damaged file
};

}  // namespace vx::pack
