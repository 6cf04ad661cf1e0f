// An output written completely or not at all where the file system allows:
// a regular file (or a new one) is written to a temporary file in its folder,
// then renamed over it, and until commit() every way out (an error, an
// exception, an interrupting signal) removes the temporary file. An output
// that is something else — standard output ("-"), a device, a FIFO — is
// written directly: it is never replaced. A link to a regular file is
// followed, so the file it leads to is replaced and the link stays.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vx::pack {

class OutputFile {
public:
    // mode before the umask, for a file made anew: 0755 for self-extracting
    // files, 0666 otherwise. Throws CommandError when the output cannot be
    // written.
    OutputFile(std::filesystem::path target, mode_t mode);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const uint8_t> bytes);
    uint64_t size() const { return size_; }
    // Replaces bytes already written, at offset from the file's start; the
    // size stays. Only for an output put in place (!writesDirectly()): one
    // written directly cannot go back.
    void overwriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Puts the file in place of the target (flushed to the disk first), or
    // ends the direct write; a failure of either is a CommandError.
    void commit();

    bool isStandardOutput() const { return standardOutput_; }
    // Not a regular file put in place, but standard output, a device or a FIFO.
    bool writesDirectly() const { return temporary_.empty(); }

private:
    void openDirect(const std::filesystem::path& path);
    void openTemporary(const std::filesystem::path& path);
    void discard();
    [[noreturn]] void fail(int error) const;

    std::filesystem::path target_;    // as named, for messages
    std::filesystem::path replaced_;  // what the temporary file is renamed to
    std::string temporary_;           // empty for a direct write
    int fd_ = -1;
    mode_t mode_;
    uint64_t size_ = 0;
    bool standardOutput_ = false;
    bool committed_ = false;
};

}  // namespace vx::pack
