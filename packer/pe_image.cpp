#include "packer/pe_image.h"

#include <algorithm>
#include <string>

#include "packer/command_error.h"

namespace vx::pack {

namespace {

constexpr size_t MZ_HEADER_PARAGRAPHS = 8;   // e_cparhdr
constexpr size_t MZ_RELOCATIONS_AT = 0x18;   // e_lfarlc
constexpr size_t MZ_NEW_HEADER_AT = 0x3C;    // e_lfanew
constexpr size_t MZ_HEADER_WITH_POINTER = 64;
constexpr size_t COFF_HEADER_SIZE = 20;
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr uint16_t PE32_MAGIC = 0x10B;
// Offsets in the optional header (PE32).
constexpr size_t SECTION_ALIGNMENT_AT = 32;
constexpr size_t FILE_ALIGNMENT_AT = 36;
constexpr size_t SIZE_OF_HEADERS_AT = 60;
constexpr size_t CHECKSUM_AT = 64;
constexpr size_t DIRECTORY_COUNT_AT = 92;
constexpr size_t DIRECTORIES_AT = 96;
constexpr size_t SECURITY_DIRECTORY = 4;  // its address is a file offset
constexpr size_t DEBUG_DIRECTORY = 6;     // its entries hold file offsets
// The Windows loader wants the PE headers on an 8-byte boundary.
constexpr size_t PE_HEADER_ALIGNMENT = 8;

uint32_t read16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

void write16(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void write32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    write16(bytes, at, value & 0xFFFF);
    write16(bytes, at + 2, value >> 16);
}

size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Where the PE headers of a checked image lie.
struct PeLayout {
    size_t peAt;        // "PE\0\0"
    size_t optionalAt;  // the optional header
    size_t sectionsAt;  // the section table
    size_t sectionCount;
    size_t headersEnd;  // behind the section table
};

PeLayout layoutOf(std::span<const uint8_t> image) {
    const size_t peAt = read32(image, MZ_NEW_HEADER_AT);
    const size_t optionalAt = peAt + 4 + COFF_HEADER_SIZE;
    const size_t optionalSize = read16(image, peAt + 4 + 16);
    const size_t sectionCount = read16(image, peAt + 4 + 2);
    const size_t sectionsAt = optionalAt + optionalSize;
    return {peAt, optionalAt, sectionsAt, sectionCount, sectionsAt + sectionCount * SECTION_HEADER_SIZE};
}

[[noreturn]] void refuse(const std::string& why) {
    throw CommandError("cannot put the DOS and the Windows stub into one file: " + why);
}

}  // namespace

bool isPeImage(std::span<const uint8_t> image) {
    if (image.size() < MZ_HEADER_WITH_POINTER || image[0] != 'M' || image[1] != 'Z') return false;
    const size_t peAt = read32(image, MZ_NEW_HEADER_AT);
    if (peAt > image.size() - 4 - COFF_HEADER_SIZE) return false;
    if (image[peAt] != 'P' || image[peAt + 1] != 'E' || image[peAt + 2] != 0 || image[peAt + 3] != 0) {
        return false;
    }
    const PeLayout layout = layoutOf(image);
    return layout.headersEnd <= image.size() && layout.optionalAt + DIRECTORIES_AT <= layout.sectionsAt &&
           read16(image, layout.optionalAt) == PE32_MAGIC;
}

PeChecksum::PeChecksum(std::span<const uint8_t> head) : field_(layoutOf(head).optionalAt + CHECKSUM_AT) {
    add(head.first(field_));
    const uint8_t zero[4] = {};
    add(zero);
    add(head.subspan(field_ + 4));
}

void PeChecksum::add(std::span<const uint8_t> bytes) {
    // 16-bit little-endian words over the whole file (a last odd byte a word
    // of its own), carries folded back in.
    for (const uint8_t byte : bytes) {
        sum_ += (length_ % 2 == 0) ? byte : static_cast<uint32_t>(byte) << 8;
        ++length_;
        if (length_ % 2 == 0) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }
}

void PeChecksum::writeInto(std::span<uint8_t> head) const {
    uint64_t sum = (sum_ & 0xFFFF) + (sum_ >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    write32(head, field_, static_cast<uint32_t>(sum + length_));
}

void updatePeChecksum(std::span<uint8_t> head, std::span<const uint8_t> tail) {
    PeChecksum checksum(head);
    checksum.add(tail);
    checksum.writeInto(head);
}

std::vector<uint8_t> combineDosAndWindows(std::span<const uint8_t> dosStub,
                                          std::span<const uint8_t> windowsStub) {
    if (dosStub.size() < MZ_HEADER_WITH_POINTER || dosStub[0] != 'M' || dosStub[1] != 'Z') {
        refuse("the DOS stub is no MZ program");
    }
    if (read16(dosStub, MZ_HEADER_PARAGRAPHS) * 16 < MZ_HEADER_WITH_POINTER ||
        read16(dosStub, MZ_RELOCATIONS_AT) < MZ_HEADER_WITH_POINTER) {
        refuse("the DOS stub's MZ header has no room for the pointer to the PE header");
    }
    if (!isPeImage(windowsStub)) refuse("the Windows stub is no PE32 program");
    const PeLayout old = layoutOf(windowsStub);
    const uint32_t sectionAlignment = read32(windowsStub, old.optionalAt + SECTION_ALIGNMENT_AT);
    const uint32_t fileAlignment = read32(windowsStub, old.optionalAt + FILE_ALIGNMENT_AT);
    const uint32_t oldHeaders = read32(windowsStub, old.optionalAt + SIZE_OF_HEADERS_AT);
    if (fileAlignment == 0 || oldHeaders % fileAlignment != 0 || oldHeaders < old.headersEnd) {
        refuse("the Windows stub's headers are not as the PE rules ask");
    }
    const size_t directoryCount = read32(windowsStub, old.optionalAt + DIRECTORY_COUNT_AT);
    for (const size_t directory : {SECURITY_DIRECTORY, DEBUG_DIRECTORY}) {
        // Both would hold file offsets that the move does not mend.
        if (directory < directoryCount && read32(windowsStub, old.optionalAt + DIRECTORIES_AT + directory * 8 + 4) != 0) {
            refuse("the Windows stub carries a signature or debug data");
        }
    }
    if (read32(windowsStub, old.peAt + 4 + 8) != 0) refuse("the Windows stub is not stripped");

    // The sections as they lie: the first must begin at SizeOfHeaders, and
    // the file ends behind the last.
    uint32_t firstAddress = UINT32_MAX;
    size_t end = oldHeaders;
    for (size_t i = 0; i < old.sectionCount; ++i) {
        const size_t at = old.sectionsAt + i * SECTION_HEADER_SIZE;
        firstAddress = std::min(firstAddress, read32(windowsStub, at + 12));
        const uint32_t rawSize = read32(windowsStub, at + 16);
        const uint32_t rawAt = read32(windowsStub, at + 20);
        if (rawSize == 0) continue;
        if (rawAt < oldHeaders || rawAt % fileAlignment != 0) refuse("a section of the Windows stub lies out of order");
        end = std::max<size_t>(end, size_t{rawAt} + rawSize);
    }
    if (end > windowsStub.size()) refuse("the Windows stub is cut short");

    const size_t peAt = alignUp(dosStub.size(), PE_HEADER_ALIGNMENT);
    const size_t headersEnd = peAt + (old.headersEnd - old.peAt);
    const size_t headers = alignUp(headersEnd, fileAlignment);
    // The headers are mapped up to the first section's address.
    if (headers > firstAddress || sectionAlignment < fileAlignment) {
        refuse("the DOS stub (" + std::to_string(dosStub.size()) + " bytes) and the PE headers end at " +
               std::to_string(headers) + ", past the first section's address " + std::to_string(firstAddress));
    }
    const size_t shift = headers - oldHeaders;

    std::vector<uint8_t> combined(dosStub.begin(), dosStub.end());
    combined.resize(peAt, 0);
    combined.insert(combined.end(), windowsStub.begin() + static_cast<std::ptrdiff_t>(old.peAt),
                    windowsStub.begin() + static_cast<std::ptrdiff_t>(old.headersEnd));
    combined.resize(headers, 0);
    combined.insert(combined.end(), windowsStub.begin() + oldHeaders,
                    windowsStub.begin() + static_cast<std::ptrdiff_t>(end));

    const std::span<uint8_t> image(combined);
    write32(image, MZ_NEW_HEADER_AT, static_cast<uint32_t>(peAt));
    const PeLayout now = layoutOf(image);
    write32(image, now.optionalAt + SIZE_OF_HEADERS_AT, static_cast<uint32_t>(headers));
    for (size_t i = 0; i < now.sectionCount; ++i) {
        const size_t at = now.sectionsAt + i * SECTION_HEADER_SIZE;
        if (read32(image, at + 16) != 0) write32(image, at + 20, static_cast<uint32_t>(read32(image, at + 20) + shift));
    }
    updatePeChecksum(image);
    return combined;
}

}  // namespace vx::pack
