// Reads every record an extractor would reach: where a record is damaged,
// searches onward for the next plausible member header, as the extractor's
// record reader does, and notes what was stepped over.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "packer/archive_reader.h"

namespace vx::pack {

struct ArchiveDamage {
    size_t offset;        // where the damaged record began
    std::string problem;  // what was wrong there
    size_t skipped = 0;   // bytes stepped over up to and including the next header's marker; 0 when none followed
};

struct ArchiveScan {
    std::vector<ArchiveRecord> records;
    std::vector<ArchiveDamage> damage;
    bool endRecordFound = false;
    bool memberCutShort = false;  // the last member's packed bytes run past the end of the file

    bool clean() const { return damage.empty() && !memberCutShort && endRecordFound; }
};

ArchiveScan scanArchive(std::span<const uint8_t> bytes, size_t start = 0);

}  // namespace vx::pack
