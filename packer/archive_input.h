// An archive or self-extracting file read through a bounded window, so that
// list, test and attach hold a few pieces of it at a time whatever its size
// or its number of records. A regular file is read where asked; standard
// input, a FIFO or a device is read once, forward, and bytes behind the
// reading are gone unless kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace vx::pack {

class ArchiveInput {
public:
    // "-" is standard input. Throws CommandError when the file cannot be
    // opened, is a folder, or is larger than an extractor can reach.
    explicit ArchiveInput(const std::filesystem::path& path);
    ~ArchiveInput();
    ArchiveInput(const ArchiveInput&) = delete;
    ArchiveInput& operator=(const ArchiveInput&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool isStream() const { return !seekable_; }

    // Up to count bytes from offset on, fewer only at the end of the file;
    // valid until the next call. On a stream offset may not lie behind an
    // earlier view's start unless the bytes there were kept.
    std::span<const uint8_t> view(uint64_t offset, size_t count);
    // offset, or the end of the file when that comes first; steps over what
    // lies between without holding it.
    uint64_t reach(uint64_t offset);

    // Bytes from offset on stay readable (a stream may have to come back to
    // them), up to a limit past which reading fails with a CommandError.
    void keepFrom(uint64_t offset) { keep_ = offset; }
    void keepNothing() { keep_ = UINT64_MAX; }

    // Every byte from offset on passes through sink once, in order, as it is
    // read (for a stream that is copied while it is checked). Throws
    // std::logic_error when some of them are gone already.
    void copyInto(uint64_t offset, std::function<void(std::span<const uint8_t>)> sink);

private:
    uint64_t end() const { return base_ + window_.size(); }
    void dropBefore(uint64_t offset);
    // Reads one more piece at end(); false at the end of the file.
    bool fill();
    void skipTo(uint64_t offset);
    void pass(std::span<const uint8_t> bytes, uint64_t at);

    std::filesystem::path path_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool seekable_ = false;
    uint64_t size_ = 0;  // a regular file's, at opening
    bool atEnd_ = false;
    uint64_t base_ = 0;  // file offset of window_[0]
    std::vector<uint8_t> window_;
    uint64_t keep_ = UINT64_MAX;
    uint64_t copyFrom_ = UINT64_MAX;
    std::function<void(std::span<const uint8_t>)> sink_;
};

}  // namespace vx::pack
