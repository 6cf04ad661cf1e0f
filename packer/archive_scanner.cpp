/*
 * Calls readArchive repeatedly and collects its records. After each stop that is neither the end
 * record nor a member cut short, it records the damage and resumes at the next byte that starts a
 * plausible member header. The scan ends at the end record, at a cut-short member, or when no
 * further header exists.
 */
#include "packer/archive_scanner.h"

#include <cstring>

#include "driver/record_reader.h"

namespace vx::pack {

namespace {

size_t recordEnd(const ArchiveRecord& record) {
    // Where reading stopped after this record, counted from the bytes it actually holds.
    if (record.kind == ArchiveRecord::Kind::Text) return record.offset + 2 + record.text.size();
    return record.offset + MEMBER_HEADER_SIZE + record.packed.size();
}

// The header the extractor would read at offset: bytes past the end of the
// file keep the values of a cleared header.
MemberHeader headerAt(std::span<const uint8_t> bytes, size_t offset) {
    MemberHeader header;
    std::memset(&header, 0xFF, sizeof header);
    // Every caller passes an offset below bytes.size(), so the subtraction cannot wrap.
    const size_t available = std::min(bytes.size() - offset, sizeof header);
    std::memcpy(&header, bytes.data() + offset, available);
    return header;
}

// Offset of the next 0x1A from from on that begins a plausible header.
size_t findNextHeader(std::span<const uint8_t> bytes, size_t from) {
    for (size_t at = from; at < bytes.size(); ++at) {
        if (bytes[at] != MEMBER_MARKER) continue;
        if (isMemberHeaderPlausible(headerAt(bytes, at))) return at;
    }
    return bytes.size();
}

}  // namespace

ArchiveScan scanArchive(std::span<const uint8_t> bytes, size_t start) {
    ArchiveScan scan;
    size_t at = start;
    while (true) {
        ArchiveListing listing = readArchive(bytes, at);
        // With no records read, the damage lies at the starting offset itself.
        const size_t stoppedAt = listing.records.empty() ? at : recordEnd(listing.records.back());
        for (auto& record : listing.records) scan.records.push_back(std::move(record));
        if (listing.endRecordFound) {
            scan.endRecordFound = true;
            return scan;
        }
        const ArchiveRecord* last = scan.records.empty() ? nullptr : &scan.records.back();
        // A member running past the end stops the scan as memberCutShort, with no damage entry.
        if (last != nullptr && last->kind == ArchiveRecord::Kind::Member &&
            last->packed.size() < last->header.packedSize) {
            scan.memberCutShort = true;
            return scan;
        }
        ArchiveDamage damage{stoppedAt, listing.problem};
        // The search starts one past the stop, so the damaged record's own marker is not found
        // again. skipped counts through the found marker: a stop at 100 and a header at 140 gives
        // 41.
        const size_t found = findNextHeader(bytes, stoppedAt + 1);
        if (found < bytes.size()) damage.skipped = found + 1 - stoppedAt;
        scan.damage.push_back(std::move(damage));
        if (found >= bytes.size()) return scan;
        at = found;
    }
}

}  // namespace vx::pack
