/*
 * Checks a path before packing and later reads its bytes. examineInput opens the path and runs
 * fstat on that open descriptor, refusing anything but a regular file no larger than
 * MAX_ORIGINAL_SIZE. It records the size, modification time, device and inode. readInput later
 * reads the whole file under the same limit, so a file that grew past it in between is refused.
 */
#include "packer/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "driver/archive_format.h"
#include "packer/bounded_read.h"
#include "packer/command_error.h"

namespace vx::pack {

namespace {

void refuseTooLarge(const std::filesystem::path& path, uint64_t size) {
    if (size > MAX_ORIGINAL_SIZE) {
        throw CommandError(quotedName(path) + " is " + std::to_string(size) +
                           " bytes, more than the " + std::to_string(MAX_ORIGINAL_SIZE) +
                           " bytes a member can hold");
    }
}

}  // namespace

InputFile examineInput(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CommandError("cannot read " + quotedName(path) + ": " + systemReason(errno));
    struct stat info {};
    const int statted = ::fstat(fd, &info);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (statted != 0) throw CommandError("cannot read " + quotedName(path) + ": " + systemReason(error));
    if (S_ISDIR(info.st_mode)) {
        throw CommandError(quotedName(path) +
                           " is a folder: an archive holds files only, no folders (name the files in it)");
    }
    if (!S_ISREG(info.st_mode)) {
        throw CommandError(quotedName(path) + " is not a regular file; only files can be packed");
    }
    refuseTooLarge(path, static_cast<uint64_t>(info.st_size));
    // The device and inode identify the file that was opened, whatever name led to it.
    return {path, static_cast<uint64_t>(info.st_size), info.st_mtime, static_cast<uint64_t>(info.st_dev),
            static_cast<uint64_t>(info.st_ino)};
}

std::vector<uint8_t> readInput(const InputFile& input) {
    // An empty result is taken to mean that the file went past MAX_ORIGINAL_SIZE after it was
    // examined.
    std::optional<std::vector<uint8_t>> bytes = readWholeFile(input.path, MAX_ORIGINAL_SIZE);
    if (!bytes) {
        throw CommandError(quotedName(input.path) + " has grown past the " +
                           std::to_string(MAX_ORIGINAL_SIZE) + " bytes a member can hold");
    }
    return std::move(*bytes);
}

}  // namespace vx::pack
