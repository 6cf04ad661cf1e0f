// An output that appears whole or not at all: written to a temporary file in
// the output's folder, then renamed over the output. Until commit(), every
// way out (an error, an exception, an interrupting signal) removes the
// temporary file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vx::pack {

class OutputFile {
public:
    // mode before the umask: 0755 for self-extracting files, 0666 otherwise.
    // Throws CommandError when the folder cannot take the file.
    OutputFile(std::filesystem::path target, mode_t mode);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const uint8_t> bytes);
    uint64_t size() const { return size_; }
    // Flushes the file to the disk and puts it in place of the target.
    void commit();

private:
    void discard();

    std::filesystem::path target_;
    std::string temporary_;
    int fd_ = -1;
    mode_t mode_;
    uint64_t size_ = 0;
    bool committed_ = false;
};

}  // namespace vx::pack
