#include "packer/archive_walk.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "driver/record_reader.h"

namespace vx::pack {

namespace {

constexpr size_t SEARCH_PIECE = size_t{64} << 10;

// The header the extractor would read at offset: bytes past the end of the
// file keep the values of a cleared header.
MemberHeader headerAt(ArchiveInput& input, uint64_t offset) {
    MemberHeader header;
    std::memset(&header, 0xFF, sizeof header);
    const auto bytes = input.view(offset, sizeof header);
    std::memcpy(&header, bytes.data(), bytes.size());
    return header;
}

// Offset of the next 0x1A from from on that begins a plausible header; none
// at the end of the file. Headers that lie whole in the piece at hand are
// judged there, without asking the input again.
std::optional<uint64_t> findNextHeader(ArchiveInput& input, uint64_t from) {
    uint64_t at = from;
    while (true) {
        const auto piece = input.view(at, SEARCH_PIECE);
        if (piece.empty()) return std::nullopt;
        size_t i = 0;
        while (true) {
            const void* marker = std::memchr(piece.data() + i, MEMBER_MARKER, piece.size() - i);
            if (marker == nullptr) {
                i = piece.size();
                break;
            }
            i = static_cast<size_t>(static_cast<const uint8_t*>(marker) - piece.data());
            if (piece.size() - i < MEMBER_HEADER_SIZE) break;
            // The plausibility test's first rule, cheaply: a run of markers
            // is mostly turned away here.
            if (piece[i + 1] > METHOD_ADAPTIVE) {
                ++i;
                continue;
            }
            MemberHeader header;
            std::memcpy(&header, piece.data() + i, sizeof header);
            if (isMemberHeaderPlausible(header)) return at + i;
            ++i;
        }
        at += i;
        if (i == piece.size()) continue;
        // A marker too near the piece's end to judge there.
        if (isMemberHeaderPlausible(headerAt(input, at))) return at;
        ++at;
    }
}

}  // namespace

WalkEnd walkArchive(ArchiveInput& input, uint64_t start, ArchiveVisitor& visitor) {
    WalkEnd end;
    input.keepNothing();
    uint64_t at = start;
    while (true) {
        // Read records strictly until one is not what it should be. One view
        // holds any record's header, and a text record whole.
        const auto lead = input.view(at, 2 + 255);
        if (lead.size() >= 2 && lead[0] == TEXT_MARKER && lead.size() >= size_t{2} + lead[1]) {
            visitor.text(at, std::string_view(reinterpret_cast<const char*>(lead.data()) + 2, lead[1]));
            at += 2 + lead[1];
            continue;
        }
        std::string problem;
        uint64_t stoppedAt = at;
        if (lead.empty()) {
            problem = "archive ends without its end record at offset " + std::to_string(at);
        } else if (lead[0] == TEXT_MARKER) {
            const auto present = lead.subspan(std::min<size_t>(lead.size(), 2));
            visitor.text(at, std::string_view(reinterpret_cast<const char*>(present.data()), present.size()));
            problem = "text record cut short at offset " + std::to_string(at);
            stoppedAt = at + 2 + present.size();
        } else if (lead[0] != MEMBER_MARKER) {
            problem = "bad record at offset " + std::to_string(at);
        } else if (lead.size() > 1 && lead[1] == END_METHOD) {
            end.endRecordFound = true;
            return end;
        } else if (lead.size() < MEMBER_HEADER_SIZE) {
            problem = "member header cut short at offset " + std::to_string(at);
        } else {
            MemberHeader header;
            std::memcpy(&header, lead.data(), sizeof header);
            if (isMemberHeaderPlausible(header)) {
                const uint64_t packedStart = at + MEMBER_HEADER_SIZE;
                const uint64_t next = packedStart + header.packedSize;
                // A member's expansion may read past its end (method 8's
                // width byte, a wrapped size); the walk comes back to next.
                input.keepFrom(next);
                visitor.member(at, header);
                input.keepNothing();
                const uint64_t reached = input.reach(next);
                if (reached < next) {
                    end.memberCutShort = true;
                    end.cutMember = header;
                    end.cutPresent = reached - packedStart;
                    return end;
                }
                at = next;
                continue;
            }
            problem = "bad member header at offset " + std::to_string(at);
        }

        end.damaged = true;
        ArchiveDamage damage{stoppedAt, problem};
        const std::optional<uint64_t> found = findNextHeader(input, stoppedAt + 1);
        if (found) damage.skipped = *found + 1 - stoppedAt;
        visitor.damage(damage);
        if (!found) return end;
        at = *found;
    }
}

}  // namespace vx::pack
