// The records of an archive or self-extracting file, collected for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_walk.h"

namespace vx::test {

struct FoundRecord {
    bool isText = false;
    uint64_t offset = 0;  // where the record begins
    MemberHeader header{};
    std::string text;
};

struct FoundRecords {
    std::vector<FoundRecord> records;
    std::vector<pack::ArchiveDamage> damage;
    pack::WalkEnd end;
};

// Walks the file as vxpack list does.
FoundRecords scanFile(const std::filesystem::path& path);

}  // namespace vx::test
