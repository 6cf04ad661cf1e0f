#include "packer/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "driver/archive_format.h"
#include "packer/command_error.h"

namespace vx::pack {

namespace {

constexpr uint64_t PIECE = uint64_t{1} << 20;

// Closes the descriptor however the reading ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void cannotRead(const std::filesystem::path& path, const std::string& why) {
    throw CommandError("cannot read " + quotedName(path) + ": " + why);
}

bool beginsWithRecord(const std::vector<uint8_t>& bytes) {
    return !bytes.empty() && (bytes[0] == MEMBER_MARKER || bytes[0] == TEXT_MARKER);
}

bool holdsConfigSignature(const std::vector<uint8_t>& bytes, size_t within) {
    static constexpr char signature[] = VELDORAX_CONFIG_SIGNATURE;
    const auto end = bytes.begin() + static_cast<ptrdiff_t>(std::min(within, bytes.size()));
    return std::search(bytes.begin(), end, signature, signature + CONFIG_SIGNATURE_SIZE) != end;
}

[[noreturn]] void notAnArchive(const std::filesystem::path& path, const std::string& why) {
    throw CommandError(quotedName(path) + " is neither an archive nor a self-extracting file (" +
                       why + ")");
}

}  // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, uint64_t limit,
                                                  const PieceCheck& check) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) cannotRead(path, systemReason(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) cannotRead(path, systemReason(errno));
    if (S_ISDIR(info.st_mode)) cannotRead(path, "it is a folder");
    std::vector<uint8_t> bytes;
    if (S_ISREG(info.st_mode)) {
        const auto size = static_cast<uint64_t>(info.st_size);
        if (size > limit) return std::nullopt;
        bytes.reserve(static_cast<size_t>(size));
    }
    // One byte past the limit tells a file that has grown past it.
    while (bytes.size() <= limit) {
        const size_t had = bytes.size();
        const auto piece = static_cast<size_t>(std::min(PIECE, limit + 1 - had));
        bytes.resize(had + piece);
        ssize_t got;
        do {
            got = ::read(fd.get(), bytes.data() + had, piece);
        } while (got < 0 && errno == EINTR);
        if (got < 0) cannotRead(path, systemReason(errno));
        bytes.resize(had + static_cast<size_t>(got));
        if (got == 0) return bytes;
        if (check) check(bytes);
    }
    return std::nullopt;
}

std::vector<uint8_t> readArchiveInput(const std::filesystem::path& path) {
    bool kindKnown = false;
    const auto bytes = readWholeFile(path, MAX_ARCHIVE_FILE_SIZE, [&](const std::vector<uint8_t>& read) {
        if (kindKnown) return;
        // A bare archive shows at its first byte; a self-extracting file by
        // its extractor's configuration block, near its start. A small file
        // without either is still read whole: it may be an archive damaged
        // at its start, which the scan steps over.
        if (beginsWithRecord(read) || holdsConfigSignature(read, MAX_STUB_SIZE)) {
            kindKnown = true;
        } else if (read.size() >= MAX_STUB_SIZE) {
            notAnArchive(path, "no record at its start and no extractor within its first 16 MiB");
        }
    });
    if (!bytes) notAnArchive(path, "it is larger than the 4 GiB an extractor can reach");
    return *bytes;
}

}  // namespace vx::pack
