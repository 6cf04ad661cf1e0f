/*
 * Builds archive bytes in memory, appending each record to one growing vector in the order the add
 * calls are made, with no check of that order. makeMemberHeader derives a header's sizes and
 * CRC-16 from the bytes it is given, and addStored joins it to addMember for a member whose packed
 * bytes are its original bytes.
 */
#include "packer/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "driver/crc16.h"

namespace vx::pack {

uint16_t crcOf(std::span<const uint8_t> data) {
    uint16_t crc = 0;
    while (!data.empty()) {
        // The piece length is cast to 16 bits, so the data goes in at most 0xFFFF bytes at a time,
        // each call carrying the running CRC forward: 200000 bytes go as 65535, 65535, 65535 and
        // 3395. Empty data gives 0.
        const auto piece = static_cast<uint16_t>(std::min<size_t>(data.size(), 0xFFFF));
        crc = crc16Update(data.data(), piece, crc);
        data = data.subspan(piece);
    }
    return crc;
}

MemberHeader makeMemberHeader(std::string_view name, uint8_t method,
                              std::span<const uint8_t> original,
                              std::span<const uint8_t> packed, uint16_t date, uint16_t time) {
    // Because names of MEMBER_NAME_SIZE or more are refused, at least the last byte of the name
    // field keeps the zero that header{} put there.
    if (name.size() >= MEMBER_NAME_SIZE) {
        throw std::invalid_argument("member name longer than 12 characters: " + std::string(name));
    }
    MemberHeader header{};
    header.marker = MEMBER_MARKER;
    header.method = method;
    std::memcpy(header.name, name.data(), name.size());
    header.packedSize = static_cast<uint32_t>(packed.size());
    header.date = date;
    header.time = time;
    // The CRC covers the expanded bytes, not the packed ones.
    header.crc = crcOf(original);
    header.originalSize = static_cast<uint32_t>(original.size());
    return header;
}

void ArchiveWriter::addText(std::string_view text) {
    if (text.size() > 255) {
        throw std::invalid_argument("text record longer than 255 bytes");
    }
    bytes_.push_back(TEXT_MARKER);
    bytes_.push_back(static_cast<uint8_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void ArchiveWriter::addMember(const MemberHeader& header, std::span<const uint8_t> packed) {
    const auto* raw = reinterpret_cast<const uint8_t*>(&header);
    // The header is copied byte for byte as it lies in memory, so its layout is the record's
    // layout on disk.
    bytes_.insert(bytes_.end(), raw, raw + sizeof header);
    bytes_.insert(bytes_.end(), packed.begin(), packed.end());
}

void ArchiveWriter::addStored(std::string_view name, std::span<const uint8_t> data, uint16_t date,
                              uint16_t time) {
    addMember(makeMemberHeader(name, METHOD_STORED, data, data, date, time), data);
}

void ArchiveWriter::addEnd() {
    bytes_.push_back(MEMBER_MARKER);
    bytes_.push_back(END_METHOD);
    // The zeros pad the end record to the full header size.
    bytes_.insert(bytes_.end(), MEMBER_HEADER_SIZE - 2, 0);
}

void ArchiveWriter::addRaw(std::span<const uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
}

}  // namespace vx::pack
