// Windows programs (PE32) as stubs: where their headers lie, and the file's
// checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vx::pack {

// Offsets in the MZ header.
inline constexpr size_t MZ_HEADER_PARAGRAPHS_AT = 0x08;  // e_cparhdr
inline constexpr size_t MZ_RELOCATIONS_AT = 0x18;        // e_lfarlc
inline constexpr size_t MZ_NEW_HEADER_AT = 0x3C;         // e_lfanew
inline constexpr size_t MZ_HEADER_WITH_POINTER = 64;
// Offsets in the optional header (PE32), and sizes.
inline constexpr size_t PE_SECTION_ALIGNMENT_AT = 32;
inline constexpr size_t PE_FILE_ALIGNMENT_AT = 36;
inline constexpr size_t PE_SIZE_OF_HEADERS_AT = 60;
inline constexpr size_t PE_CHECKSUM_AT = 64;
inline constexpr size_t PE_DIRECTORY_COUNT_AT = 92;
inline constexpr size_t PE_DIRECTORIES_AT = 96;
inline constexpr size_t PE_SECURITY_DIRECTORY = 4;  // its address is a file offset
inline constexpr size_t PE_DEBUG_DIRECTORY = 6;     // its entries hold file offsets
inline constexpr size_t COFF_HEADER_SIZE = 20;
inline constexpr size_t SECTION_HEADER_SIZE = 40;

uint32_t readLe16(std::span<const uint8_t> bytes, size_t at);
uint32_t readLe32(std::span<const uint8_t> bytes, size_t at);
void writeLe32(std::span<uint8_t> bytes, size_t at, uint32_t value);

// Where the PE headers of an image lie (one that isPeImage accepts).
struct PeLayout {
    size_t peAt;        // "PE\0\0"
    size_t optionalAt;  // the optional header
    size_t sectionsAt;  // the section table
    size_t sectionCount;
    size_t headersEnd;  // behind the section table
};
PeLayout peLayoutOf(std::span<const uint8_t> image);

// Whether image is a PE32 file: an MZ header whose pointer at 3Ch leads to
// "PE\0\0" and whole headers.
bool isPeImage(std::span<const uint8_t> image);

// The PE checksum of a file that begins with head (a PE image, whose
// checksum field counts as 0), taken piece by piece.
class PeChecksum {
public:
    explicit PeChecksum(std::span<const uint8_t> head);
    void add(std::span<const uint8_t> bytes);
    // The checksum of everything added, and where its field lies in the file.
    uint32_t value() const;
    size_t fieldAt() const { return field_; }
    // Writes value() into head's field.
    void writeInto(std::span<uint8_t> head) const;

private:
    uint64_t sum_ = 0;
    uint64_t length_ = 0;
    size_t field_;
};

// The PE checksum of head followed by tail (the whole file), written into
// head.
void updatePeChecksum(std::span<uint8_t> head, std::span<const uint8_t> tail = {});

}  // namespace vx::pack
