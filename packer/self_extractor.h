// The extractor stub: where it is found, how it is made ready to carry an
// archive, and how the archive is found again in a finished file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// Where the build put the stubs: the host's, and the DOS and Windows ones
// where the compilers could make them.
struct BuiltInStubs {
    std::filesystem::path host;
    std::filesystem::path dos;
    std::filesystem::path windows;
};

enum class StubKind { Host, Dos, Windows };

// The stub of the kind asked for beside the running program, else where the
// build put it. Throws CommandError when there is no DOS or Windows stub.
std::filesystem::path findStub(const BuiltInStubs& builtIn, StubKind kind);

// Which extractor goes in front of the archive: the host's, the DOS one, the
// Windows one, both in one file (dos and windows), or a named one.
struct StubChoice {
    bool dos = false;
    bool windows = false;
    std::optional<std::filesystem::path> path;
};

// The chosen stub, made ready for a file called outputName (prepareStub).
// Throws CommandError.
std::vector<uint8_t> readyStub(const StubChoice& choice, const BuiltInStubs& builtIn,
                               const std::string& outputName);

// The stub's image; a stub that already carries an archive is cut where its
// configuration block says the archive starts. Throws CommandError, also for
// a file larger than any extractor.
std::vector<uint8_t> loadStub(const std::filesystem::path& path);

// Writes archiveStart (the image's length) and ownFileName into the image,
// into both blocks of a file that carries the DOS and the Windows stub.
// Throws CommandError when the image has no configuration block.
void prepareStub(std::vector<uint8_t>& image, std::string_view ownFileName,
                 const std::filesystem::path& stubPath);

struct ArchiveLocation {
    bool selfExtracting = false;
    uint64_t start = 0;  // may lie beyond the end of a damaged file
};

}  // namespace vx::pack
