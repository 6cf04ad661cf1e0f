// An archive or self-extracting file read whole for list and test, with
// what damage a reading finds reported the same way by both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "packer/archive_scanner.h"
#include "packer/self_extractor.h"

namespace vx::pack {

struct ArchiveFile {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
    ArchiveLocation location;
    ArchiveScan scan;
};

// Throws CommandError when the file cannot be read, or when nothing in it
// reads as a record.
ArchiveFile openArchiveFile(const std::filesystem::path& path);

// One line on standard error per damage found; true when there was any.
bool reportDamage(const ArchiveFile& archive);

}  // namespace vx::pack
