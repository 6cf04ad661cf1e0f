// Builds archives record by record: text records, member headers with their
// packed bytes, the end record.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "driver/archive_format.h"

namespace vx::pack {

// The CRC-16 of a whole member's bytes, however many.
uint16_t crcOf(std::span<const uint8_t> data);

// A header for a member whose expanded bytes are original and whose packed
// bytes are packed: sizes and CRC-16 filled in. The name must fit 12
// characters (throws std::invalid_argument otherwise).
MemberHeader makeMemberHeader(std::string_view name, uint8_t method,
                              std::span<const uint8_t> original,
                              std::span<const uint8_t> packed, uint16_t date, uint16_t time);

class ArchiveWriter {
public:
    // A text record; at most 255 bytes (throws std::invalid_argument otherwise).
    void addText(std::string_view text);
    // A member header as given (packedSize untouched), then the packed bytes.
    void addMember(const MemberHeader& header, std::span<const uint8_t> packed);
    // A stored (method 2) member.
    void addStored(std::string_view name, std::span<const uint8_t> data, uint16_t date = 0,
                   uint16_t time = 0);
    // The end record: 0x1A 0x00 and 27 zero bytes.
    void addEnd();
    // Raw bytes, for damaged archives in tests.
    void addRaw(std::span<const uint8_t> raw);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace vx::pack
