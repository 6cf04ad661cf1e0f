/*
 * Reads a file whole through a POSIX descriptor, in pieces of at most 1 MiB, and gives up once
 * more than limit bytes have arrived. A regular file is refused from its fstat size before any
 * read; a pipe or device, whose size tells nothing, is found too large only by reading one byte
 * past the limit. Descriptor closes the descriptor on every way out, including the throws from
 * cannotRead.
 */
#include "packer/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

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
        // A piece never reaches past limit + 1: with limit 10 and nothing held, 11 bytes are asked
        // for, and if all 11 arrive the loop ends and none is returned.
        const auto piece = static_cast<size_t>(std::min(PIECE, limit + 1 - had));
        bytes.resize(had + piece);
        ssize_t got;
        do {
            got = ::read(fd.get(), bytes.data() + had, piece);
        } while (got < 0 && errno == EINTR);
        if (got < 0) cannotRead(path, systemReason(errno));
        bytes.resize(had + static_cast<size_t>(got));
        // A zero read is the end of the file; what is held is returned, possibly empty.
        if (got == 0) return bytes;
        // The check runs after each read that brought bytes, seeing everything held so far.
        if (check) check(bytes);
    }
    return std::nullopt;
}

}  // namespace vx::pack
