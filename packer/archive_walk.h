// Walks the records of an archive as an extractor reaches them, holding only
// the record at hand: where a record is damaged, searches onward for the next
// plausible member header, as the extractor's record reader does, and says
// what was stepped over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/archive_format.h"
#include "packer/archive_input.h"

namespace vx::pack {

struct ArchiveDamage {
    uint64_t offset;      // where the damaged record began
    std::string problem;  // what was wrong there
    uint64_t skipped = 0; // bytes stepped over up to and including the next header's marker; 0 when none followed
};

class ArchiveVisitor {
public:
    virtual ~ArchiveVisitor() = default;
    virtual void text(uint64_t offset, std::string_view text) = 0;
    // The member's packed bytes begin right behind its header; the visitor
    // may read them, and what follows, through the input. The walk goes on
    // behind them however much was read.
    virtual void member(uint64_t offset, const MemberHeader& header) = 0;
    virtual void damage(const ArchiveDamage& damage) = 0;
};

struct WalkEnd {
    bool endRecordFound = false;
    bool damaged = false;
    // The last member's packed bytes run past the end of the file.
    bool memberCutShort = false;
    MemberHeader cutMember{};
    uint64_t cutPresent = 0;  // of its packed bytes

    bool clean() const { return !damaged && !memberCutShort && endRecordFound; }
};

WalkEnd walkArchive(ArchiveInput& input, uint64_t start, ArchiveVisitor& visitor);

}  // namespace vx::pack
