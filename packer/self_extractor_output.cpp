/*
 * Passes the stub and then the archive to an OutputFile, summing a PE stub's checksum along the
 * way. finish either patches the four checksum bytes in place or, for direct output, writes the
 * finished stub followed by the spooled archive.
 */
#include "packer/self_extractor_output.h"

#include <cerrno>

#include "packer/command_error.h"

namespace vx::pack {

namespace {

constexpr size_t COPY_PIECE = size_t{1} << 20;

}  // namespace

SelfExtractorOutput::SelfExtractorOutput(OutputFile& out, std::vector<uint8_t> stub)
    : out_(out), stub_(std::move(stub)) {
    if (isPeImage(stub_)) checksum_.emplace(stub_);
    // Direct output cannot be rewritten, so the stub waits until finish and the archive goes to a
    // temporary file. errno is cleared first so that a tmpfile failure reports its own error.
    if (checksum_ && out_.writesDirectly()) {
        errno = 0;
        spool_.reset(std::tmpfile());
        if (!spool_) spoolFailed(errno);
        return;
    }
    // Its checksum field, if any, as it is: it is counted as 0 and put in
    // place at the end.
    out_.write(stub_);
}

void SelfExtractorOutput::write(std::span<const uint8_t> bytes) {
    if (checksum_) checksum_->add(bytes);
    if (spool_) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), spool_.get()) != bytes.size()) spoolFailed(errno);
    } else {
        out_.write(bytes);
    }
    archiveSize_ += bytes.size();
}

void SelfExtractorOutput::finish() {
    if (!checksum_) return;
    checksum_->writeInto(stub_);
    if (!spool_) {
        out_.overwriteAt(checksum_->fieldAt(), std::span(stub_).subspan(checksum_->fieldAt(), 4));
        return;
    }
    if (std::fflush(spool_.get()) != 0) spoolFailed(errno);
    std::rewind(spool_.get());
    out_.write(stub_);
    std::vector<uint8_t> piece(COPY_PIECE);
    for (;;) {
        const size_t n = std::fread(piece.data(), 1, piece.size(), spool_.get());
        if (n == 0) break;
        out_.write(std::span(piece).first(n));
    }
    if (std::ferror(spool_.get())) spoolFailed(errno);
    // A short copy shows up as a size other than stub plus archive and is reported as EIO.
    if (out_.size() != size()) spoolFailed(EIO);
    spool_.reset();
}

void SelfExtractorOutput::spoolFailed(int error) const {
    throw CommandError("cannot hold the archive in a temporary file for the Windows extractor's checksum: " +
                       systemReason(error));
}

}  // namespace vx::pack
