/*
 * Reads the little-endian fields of a PE32 image to locate its headers, tells whether an image is
 * PE32, and computes the file checksum. isPeImage has to accept an image before peLayoutOf is used
 * on it, because peLayoutOf reads wherever the MZ pointer leads. PeChecksum sums the head with its
 * checksum field taken as zero, then everything added after it, and writeInto stores the result
 * back in the head.
 */
#include "packer/pe_image.h"

namespace vx::pack {

namespace {

constexpr uint16_t PE32_MAGIC = 0x10B;

}  // namespace

uint32_t readLe16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t readLe32(std::span<const uint8_t> bytes, size_t at) {
    return readLe16(bytes, at) | readLe16(bytes, at + 2) << 16;
}

void writeLe32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

PeLayout peLayoutOf(std::span<const uint8_t> image) {
    const size_t peAt = readLe32(image, MZ_NEW_HEADER_AT);
    // The optional header follows the 4-byte signature and the 20-byte COFF header. For example,
    // peAt 0x80 gives optionalAt 0x98; with an optional header of 0xE0 bytes and 3 sections,
    // sectionsAt is 0x178 and headersEnd is 0x1F0.
    const size_t optionalAt = peAt + 4 + COFF_HEADER_SIZE;
    const size_t optionalSize = readLe16(image, peAt + 4 + 16);
    const size_t sectionCount = readLe16(image, peAt + 4 + 2);
    const size_t sectionsAt = optionalAt + optionalSize;
    return {peAt, optionalAt, sectionsAt, sectionCount, sectionsAt + sectionCount * SECTION_HEADER_SIZE};
}

bool isPeImage(std::span<const uint8_t> image) {
    if (image.size() < MZ_HEADER_WITH_POINTER || image[0] != 'M' || image[1] != 'Z') return false;
    const size_t peAt = readLe32(image, MZ_NEW_HEADER_AT);
    // The signature and the COFF header must fit in the image before peLayoutOf reads the section
    // count and optional header size from them.
    if (peAt > image.size() - 4 - COFF_HEADER_SIZE) return false;
    if (image[peAt] != 'P' || image[peAt + 1] != 'E' || image[peAt + 2] != 0 || image[peAt + 3] != 0) {
        return false;
    }
    const PeLayout layout = peLayoutOf(image);
    return layout.headersEnd <= image.size() && layout.optionalAt + PE_DIRECTORIES_AT <= layout.sectionsAt &&
           readLe16(image, layout.optionalAt) == PE32_MAGIC;
}

PeChecksum::PeChecksum(std::span<const uint8_t> head) : field_(peLayoutOf(head).optionalAt + PE_CHECKSUM_AT) {
    add(head.first(field_));
    const uint8_t zero[4] = {};
    add(zero);
    add(head.subspan(field_ + 4));
}

void PeChecksum::add(std::span<const uint8_t> bytes) {
    // 16-bit little-endian words over the whole file (a last odd byte a word
    // of its own), carries folded back in.
    for (const uint8_t byte : bytes) {
        // Bytes at even positions give the low byte of a word and bytes at odd positions the high
        // byte: 01 02 03 sum to 0x0201 + 0x03 = 0x0204, and value() then adds the length 3 to give
        // 0x0207.
        sum_ += (length_ % 2 == 0) ? byte : static_cast<uint32_t>(byte) << 8;
        ++length_;
        if (length_ % 2 == 0) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }
}

uint32_t PeChecksum::value() const {
    uint64_t sum = (sum_ & 0xFFFF) + (sum_ >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + length_);
}

void PeChecksum::writeInto(std::span<uint8_t> head) const { writeLe32(head, field_, value()); }

void updatePeChecksum(std::span<uint8_t> head, std::span<const uint8_t> tail) {
    PeChecksum checksum(head);
    checksum.add(tail);
    checksum.writeInto(head);
}

}  // namespace vx::pack
