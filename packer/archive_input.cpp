/*
 * Reads an archive file or a stream through one window_ of bytes whose first byte sits at file
 * offset base_. On a regular file, view restarts the window wherever it is asked. On a stream it
 * only moves forward: it drops bytes behind both the asked offset and keep_, skips ahead without
 * holding when nothing is kept, and refuses to go back. fill appends one PIECE at a time and hands
 * each new piece to the sink set by copyInto, so a stream can be copied in order while it is
 * checked. keepFrom must be called before a stream's reading passes bytes that will be asked for
 * again.
 */
#include "packer/archive_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "packer/bounded_read.h"
#include "packer/command_error.h"

namespace vx::pack {

namespace {

// Each read asks for this many bytes, so the window grows by at most one piece per fill.
constexpr size_t PIECE = size_t{256} << 10;

// What a stream may have to hold behind its reading: what a member's
// expansion reads past the member's end (a damaged method-8 member).
constexpr uint64_t KEEP_LIMIT = uint64_t{4} << 20;

}  // namespace

// Standard input is refused when it is a terminal. A named file is opened and owned, so only it is
// closed on failure or destruction.
ArchiveInput::ArchiveInput(const std::filesystem::path& path) : path_(path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        if (::isatty(fd_) == 1) {
            throw CommandError("will not read an archive from a terminal; redirect standard input");
        }
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw CommandError("cannot read " + inputName(path) + ": " + systemReason(errno));
        ownsFd_ = true;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        if (ownsFd_) ::close(fd_);
        throw CommandError("cannot read " + inputName(path) + ": " + systemReason(error));
    }
    if (S_ISDIR(info.st_mode)) {
        if (ownsFd_) ::close(fd_);
        throw CommandError("cannot read " + inputName(path) + ": it is a folder");
    }
    // Only a regular file is read with pread at chosen offsets; a FIFO or device is read forward.
    // Its size is checked here, while a stream's size is checked in fill as it grows.
    seekable_ = S_ISREG(info.st_mode);
    size_ = static_cast<uint64_t>(info.st_size);
    if (seekable_ && size_ > MAX_ARCHIVE_FILE_SIZE) {
        if (ownsFd_) ::close(fd_);
        throw CommandError(inputName(path) +
                           " is neither an archive nor a self-extracting file (it is larger than "
                           "the 4 GiB an extractor can reach)");
    }
}

ArchiveInput::~ArchiveInput() {
    if (ownsFd_) ::close(fd_);
}

void ArchiveInput::dropBefore(uint64_t offset) {
    if (offset <= base_) return;
    // Never drops more than the window holds. For example, with base_ 100, a 50-byte window and
    // offset 300, 50 bytes go and base_ becomes 150, the old end.
    const auto n = static_cast<size_t>(std::min<uint64_t>(offset - base_, window_.size()));
    window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(n));
    base_ += n;
}

bool ArchiveInput::fill() {
    if (atEnd_) return false;
    // On a stream, reading stops once what keep_ pins behind the current end exceeds KEEP_LIMIT.
    if (!seekable_ && keep_ < end() && end() - keep_ > KEEP_LIMIT) {
        throw CommandError(inputName(path_) + ": a member reads more than " +
                           std::to_string(KEEP_LIMIT >> 20) +
                           " MiB past its end, more than vxpack holds of a stream; name the file itself");
    }
    const size_t had = window_.size();
    window_.resize(had + PIECE);
    ssize_t got;
    // Retried on EINTR. A regular file reads at base_ + had, so it does not depend on the file
    // position.
    do {
        got = seekable_ ? ::pread(fd_, window_.data() + had, PIECE, static_cast<off_t>(base_ + had))
                        : ::read(fd_, window_.data() + had, PIECE);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        window_.resize(had);
        throw CommandError("cannot read " + inputName(path_) + ": " + systemReason(error));
    }
    // Shrinks back to what arrived, so a short read lengthens the window by just that much.
    window_.resize(had + static_cast<size_t>(got));
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    // For a stream this is where the size first becomes known.
    if (end() > MAX_ARCHIVE_FILE_SIZE) {
        throw CommandError(inputName(path_) +
                           " is neither an archive nor a self-extracting file (it is larger than "
                           "the 4 GiB an extractor can reach)");
    }
    // Only the new bytes go to the sink, so each byte passes once.
    pass(std::span<const uint8_t>(window_).subspan(had), base_ + had);
    return true;
}

void ArchiveInput::pass(std::span<const uint8_t> bytes, uint64_t at) {
    // Pieces wholly before copyFrom_ are skipped, and one that straddles it is trimmed. A 512-byte
    // piece at 768 with copyFrom_ 1000 passes its last 280 bytes.
    if (!sink_ || at + bytes.size() <= copyFrom_) return;
    const uint64_t skip = copyFrom_ > at ? copyFrom_ - at : 0;
    sink_(bytes.subspan(static_cast<size_t>(skip)));
}

void ArchiveInput::skipTo(uint64_t offset) {
    // The window is emptied, then each piece read is dropped up to offset. At most one piece is
    // held, and bytes past offset stay in the window; fill still passes every piece to the sink.
    base_ = end();
    window_.clear();
    while (base_ < offset && fill()) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(offset - base_, window_.size()));
        dropBefore(base_ + n);
    }
}

std::span<const uint8_t> ArchiveInput::view(uint64_t offset, size_t count) {
    // On a regular file an offset outside the window restarts it there; the loop below does the
    // reading.
    if (seekable_ && (offset < base_ || offset > end())) {
        window_.clear();
        base_ = offset;
        atEnd_ = false;
    }
    // Only a stream can reach this with offset behind base_.
    if (offset < base_) throw std::logic_error("a stream was asked for bytes it no longer holds");
    // With nothing behind the window kept, bytes up to offset are stepped over rather than held.
    if (offset > end() && keep_ >= end()) skipTo(offset);
    while (end() < offset || end() - offset < count) {
        // Before each read, bytes behind both offset and keep_ are dropped, so the window holds
        // what is asked for plus what is kept.
        dropBefore(std::min(offset, keep_));
        if (!fill()) break;
    }
    // Empty when offset is at or past the end of the file.
    if (offset >= end()) return {};
    const auto at = static_cast<size_t>(offset - base_);
    return std::span<const uint8_t>(window_).subspan(at, std::min(count, window_.size() - at));
}

uint64_t ArchiveInput::reach(uint64_t offset) {
    // A regular file needs no reading: offset is clamped to the size taken at opening.
    if (seekable_) return std::min(offset, size_);
    if (offset <= end()) return offset;
    if (keep_ >= end()) {
        skipTo(offset);
    } else {
        // With bytes kept, the stream is read forward and held, so the kept bytes stay readable.
        while (end() < offset && fill()) {
        }
    }
    return std::min(offset, end());
}

void ArchiveInput::copyInto(uint64_t offset, std::function<void(std::span<const uint8_t>)> sink) {
    if (seekable_ || offset < base_) throw std::logic_error("copyInto: only what a stream has yet to pass");
    copyFrom_ = offset;
    sink_ = std::move(sink);
    // Bytes already in the window from offset on go to the sink at once, and pass sends the rest,
    // so none is sent twice.
    if (offset < end()) sink_(std::span<const uint8_t>(window_).subspan(static_cast<size_t>(offset - base_)));
}

}  // namespace vx::pack
