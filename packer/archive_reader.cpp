/*
 * Walks records forward from start in one buffer and returns at the first stop, describing it in
 * problem. A stop is the end record, a bad marker or header, or a record cut short by the end of
 * the buffer. A record cut short is still listed with the part of it that exists, so a caller can
 * tell where reading stopped.
 */
#include "packer/archive_reader.h"

#include <cstring>

#include "driver/record_reader.h"

namespace vx::pack {

ArchiveListing readArchive(std::span<const uint8_t> bytes, size_t start) {
    ArchiveListing listing;
    size_t at = start;
    while (true) {
        // Running off the end without an end record is a problem, even for an empty buffer or a
        // start past its end.
        if (at >= bytes.size()) {
            listing.problem = "archive ends without its end record at offset " + std::to_string(at);
            return listing;
        }
        const uint8_t marker = bytes[at];
        if (marker == TEXT_MARKER) {
            ArchiveRecord record{ArchiveRecord::Kind::Text, at, {}, {}, {}};
            // A text record is its marker, one length byte and that many bytes. A length of 10
            // with 4 bytes left lists those 4 bytes before reporting the record cut short.
            const size_t length = at + 1 < bytes.size() ? bytes[at + 1] : 0;
            const size_t begin = std::min(at + 2, bytes.size());
            const size_t end = std::min(begin + length, bytes.size());
            record.text.assign(reinterpret_cast<const char*>(bytes.data()) + begin, end - begin);
            listing.records.push_back(std::move(record));
            if (at + 2 + length > bytes.size()) {
                listing.problem = "text record cut short at offset " + std::to_string(at);
                return listing;
            }
            at += 2 + length;
            continue;
        }
        if (marker != MEMBER_MARKER) {
            listing.problem = "bad record at offset " + std::to_string(at);
            return listing;
        }
        // The end record is known by its second byte alone, before a full header is required.
        if (at + 1 < bytes.size() && bytes[at + 1] == END_METHOD) {
            listing.endRecordFound = true;
            return listing;
        }
        if (at + MEMBER_HEADER_SIZE > bytes.size()) {
            listing.problem = "member header cut short at offset " + std::to_string(at);
            return listing;
        }
        MemberHeader header;
        // Copied, so the bytes need no alignment for MemberHeader.
        std::memcpy(&header, bytes.data() + at, MEMBER_HEADER_SIZE);
        if (!isMemberHeaderPlausible(header)) {
            listing.problem = "bad member header at offset " + std::to_string(at);
            return listing;
        }
        const size_t packedStart = at + MEMBER_HEADER_SIZE;
        const size_t available = bytes.size() - packedStart;
        const size_t packedSize = header.packedSize;
        ArchiveRecord record{ArchiveRecord::Kind::Member, at, header,
                             bytes.subspan(packedStart, std::min(available, packedSize)), {}};
        listing.records.push_back(std::move(record));
        if (packedSize > available) {
            listing.problem = "member " + std::string(header.name) + " cut short";
            return listing;
        }
        at = packedStart + packedSize;
    }
}

}  // namespace vx::pack
