// Reads the records of an archive in order, without stepping over damage:
// the first record that is not a text record, a plausible member header or
// the end record stops the reading and is described.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/archive_format.h"

namespace vx::pack {

struct ArchiveRecord {
    enum class Kind { Member, Text };
    Kind kind;
    size_t offset;                   // where the record begins
    MemberHeader header{};           // Member
    std::span<const uint8_t> packed; // Member: its packed bytes (may be cut short)
    std::string text;                // Text
};

struct ArchiveListing {
    std::vector<ArchiveRecord> records;
    bool endRecordFound = false;
    std::string problem;  // empty when the archive reads cleanly to its end record
};

// Records from offset start of bytes; the spans point into bytes.
ArchiveListing readArchive(std::span<const uint8_t> bytes, size_t start = 0);

}  // namespace vx::pack
