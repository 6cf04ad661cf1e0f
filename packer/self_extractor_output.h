// A self-extracting file written as it is made: the stub first, then the
// archive piece by piece, never held whole. A Windows stub's checksum covers
// the archive too, so it is summed as the archive passes and put into the
// stub at the end: in place, in a file that is put in place at commit. An
// output written directly (standard output, a pipe, a device) cannot go
// back, so there the archive waits in an unnamed temporary file (on disk,
// not in memory) and follows the finished stub.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "packer/output_file.h"
#include "packer/pe_image.h"

namespace vx::pack {

class SelfExtractorOutput {
public:
    // stub may be empty (a bare archive). Throws CommandError.
    SelfExtractorOutput(OutputFile& out, std::vector<uint8_t> stub);

    void write(std::span<const uint8_t> bytes);
    // The stub and the archive written so far.
    uint64_t size() const { return stub_.size() + archiveSize_; }
    // Completes the file; out's commit comes after. Throws CommandError.
    void finish();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    [[noreturn]] void spoolFailed(int error) const;

    OutputFile& out_;
    std::vector<uint8_t> stub_;
    std::optional<PeChecksum> checksum_;  // for a Windows stub
    std::unique_ptr<std::FILE, Closer> spool_;
    uint64_t archiveSize_ = 0;
};

}  // namespace vx::pack
