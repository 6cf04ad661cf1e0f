/*
 * Builds one executable that runs a DOS program under DOS and a PE32 program under Windows.
 * withRoomForThePointer first checks the MZ size fields against the DOS stub, and if the header is
 * too short it regrows it to MZ_HEADER_WITH_POINTER bytes. combineDosAndWindows then checks the PE
 * stub and places its headers behind the DOS program at an 8-byte boundary. It shifts each
 * section's file data by one common amount, then rewrites the pointer, SizeOfHeaders, the raw
 * offsets and the checksum. Anything the move cannot keep consistent is rejected through refuse
 * with a CommandError.
 */
#include "packer/dos_windows_stub.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "packer/command_error.h"
#include "packer/pe_image.h"

namespace vx::pack {

namespace {

// The Windows loader wants the PE headers on an 8-byte boundary.
constexpr size_t PE_HEADER_ALIGNMENT = 8;

// Rounds up to a multiple: alignUp(100, 8) = 104, while alignUp(104, 8) stays 104.
size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

[[noreturn]] void refuse(const std::string& why) {
    throw CommandError("cannot put the DOS and the Windows stub into one file: " + why);
}

constexpr size_t MZ_LAST_PAGE_BYTES_AT = 0x02;
constexpr size_t MZ_PAGES_AT = 0x04;
constexpr size_t MZ_RELOCATION_COUNT_AT = 0x06;
constexpr size_t MZ_FIELDS_SIZE = 0x1C;  // the fields every MZ header has

// Little-endian, low byte first; any bits above 16 are dropped.
void writeLe16(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The DOS program with an MZ header of at least 64 bytes, whose relocation
// table (none) does not reach the PE pointer at 3Ch. DOS loads the image
// behind the header wherever the header ends, so a header that is too short
// grows by blank bytes, and the counts of the file's size follow.
std::vector<uint8_t> withRoomForThePointer(std::span<const uint8_t> dosStub) {
    // The header size is counted in 16-byte paragraphs: 4 paragraphs give 64 bytes.
    const size_t headerSize = readLe16(dosStub, MZ_HEADER_PARAGRAPHS_AT) * 16;
    // The file is counted in 512-byte pages, the last only partly used, and a last-page count of 0
    // means a full page. Example: 3 pages with 100 bytes in the last give 2*512+100 = 1124 bytes.
    const size_t loadSize = (readLe16(dosStub, MZ_PAGES_AT) - 1) * 512 +
                            (readLe16(dosStub, MZ_LAST_PAGE_BYTES_AT) == 0 ? 512 : readLe16(dosStub, MZ_LAST_PAGE_BYTES_AT));
    if (readLe16(dosStub, MZ_PAGES_AT) == 0 || headerSize < MZ_FIELDS_SIZE || loadSize != dosStub.size()) {
        refuse("the DOS stub's MZ header does not count the file's bytes");
    }
    // A header that is already long enough, whose relocation table starts at or past the pointer's
    // place, is kept unchanged.
    if (headerSize >= MZ_HEADER_WITH_POINTER && readLe16(dosStub, MZ_RELOCATIONS_AT) >= MZ_HEADER_WITH_POINTER) {
        return {dosStub.begin(), dosStub.end()};
    }
    // Only a stub without relocations is regrown, so no relocation table has to move.
    if (readLe16(dosStub, MZ_RELOCATION_COUNT_AT) != 0) refuse("the DOS stub has relocations in the way of the PE pointer");
    // The first MZ_FIELDS_SIZE bytes are kept, zeros fill up to MZ_HEADER_WITH_POINTER, and then
    // the load image follows from where the old header ended.
    std::vector<uint8_t> grown(dosStub.begin(), dosStub.begin() + MZ_FIELDS_SIZE);
    grown.resize(MZ_HEADER_WITH_POINTER, 0);
    grown.insert(grown.end(), dosStub.begin() + static_cast<std::ptrdiff_t>(headerSize), dosStub.end());
    writeLe16(grown, MZ_HEADER_PARAGRAPHS_AT, MZ_HEADER_WITH_POINTER / 16);
    writeLe16(grown, MZ_RELOCATIONS_AT, MZ_HEADER_WITH_POINTER);
    // A size that is a multiple of 512 gives a last-page count of 0, which reads as a full page.
    // Example: 1124 bytes give 3 pages, with 100 bytes in the last.
    writeLe16(grown, MZ_LAST_PAGE_BYTES_AT, static_cast<uint32_t>(grown.size() % 512));
    writeLe16(grown, MZ_PAGES_AT, static_cast<uint32_t>((grown.size() + 511) / 512));
    return grown;
}

}  // namespace

std::vector<uint8_t> combineDosAndWindows(std::span<const uint8_t> dosStub,
                                          std::span<const uint8_t> windowsStub) {
    // This check comes before any header field is read, so every fixed offset that
    // withRoomForThePointer reads lies inside the stub.
    if (dosStub.size() < MZ_HEADER_WITH_POINTER || dosStub[0] != 'M' || dosStub[1] != 'Z') {
        refuse("the DOS stub is no MZ program");
    }
    const std::vector<uint8_t> dosProgram = withRoomForThePointer(dosStub);
    // From here on, dosStub views the regrown copy, which dosProgram keeps alive to the end.
    dosStub = dosProgram;
    if (!isPeImage(windowsStub)) refuse("the Windows stub is no PE32 program");
    const PeLayout old = peLayoutOf(windowsStub);
    const uint32_t sectionAlignment = readLe32(windowsStub, old.optionalAt + PE_SECTION_ALIGNMENT_AT);
    const uint32_t fileAlignment = readLe32(windowsStub, old.optionalAt + PE_FILE_ALIGNMENT_AT);
    const uint32_t oldHeaders = readLe32(windowsStub, old.optionalAt + PE_SIZE_OF_HEADERS_AT);
    // SizeOfHeaders must be a multiple of FileAlignment and must cover every header; only then can
    // a section begin right at it.
    if (fileAlignment == 0 || oldHeaders % fileAlignment != 0 || oldHeaders < old.headersEnd) {
        refuse("the Windows stub's headers are not as the PE rules ask");
    }
    const size_t directoryCount = readLe32(windowsStub, old.optionalAt + PE_DIRECTORY_COUNT_AT);
    for (const size_t directory : {PE_SECURITY_DIRECTORY, PE_DEBUG_DIRECTORY}) {
        // Both would hold file offsets that the move does not mend.
        if (directory < directoryCount && readLe32(windowsStub, old.optionalAt + PE_DIRECTORIES_AT + directory * 8 + 4) != 0) {
            refuse("the Windows stub carries a signature or debug data");
        }
    }
    // PointerToSymbolTable, 8 bytes into the COFF header, would be a file offset that the move
    // leaves stale.
    if (readLe32(windowsStub, old.peAt + 4 + 8) != 0) refuse("the Windows stub is not stripped");

    // The sections as they lie: the first must begin at SizeOfHeaders, and
    // the file ends behind the last.
    uint32_t firstAddress = UINT32_MAX;
    // firstAddress is the lowest section VirtualAddress (offset 12); firstData is the lowest raw
    // offset among sections that hold file data.
    size_t firstData = SIZE_MAX;
    size_t end = oldHeaders;
    for (size_t i = 0; i < old.sectionCount; ++i) {
        const size_t at = old.sectionsAt + i * SECTION_HEADER_SIZE;
        firstAddress = std::min(firstAddress, readLe32(windowsStub, at + 12));
        const uint32_t rawSize = readLe32(windowsStub, at + 16);
        const uint32_t rawAt = readLe32(windowsStub, at + 20);
        // Sections without file data keep their zero raw offset and are left out of every check
        // and of the move.
        if (rawSize == 0) continue;
        if (rawAt < oldHeaders || rawAt % fileAlignment != 0) refuse("a section of the Windows stub lies out of order");
        firstData = std::min<size_t>(firstData, rawAt);
        // end is the farthest byte any section reaches; bytes past it are dropped from the result.
        end = std::max<size_t>(end, size_t{rawAt} + rawSize);
    }
    if (firstData != oldHeaders) refuse("the Windows stub's first section does not follow its headers");
    if (end > windowsStub.size()) refuse("the Windows stub is cut short");

    // Example: a 1124-byte DOS program puts the PE signature at 1128.
    const size_t peAt = alignUp(dosStub.size(), PE_HEADER_ALIGNMENT);
    const size_t headersEnd = peAt + (old.headersEnd - old.peAt);
    // Rounded to FileAlignment but never below the old SizeOfHeaders, so shift is never negative
    // and each moved offset stays aligned. Example: headersEnd 1500 with alignment 512 gives 1536;
    // against an old 1024, shift is 512.
    const size_t headers = std::max<size_t>(alignUp(headersEnd, fileAlignment), oldHeaders);
    // The headers are mapped up to the first section's address.
    if (headers > firstAddress || sectionAlignment < fileAlignment) {
        refuse("the DOS stub (" + std::to_string(dosStub.size()) + " bytes) and the PE headers end at " +
               std::to_string(headers) + ", past the first section's address " + std::to_string(firstAddress));
    }
    const size_t shift = headers - oldHeaders;

    // Layout: the DOS program, zeros up to peAt, the PE headers, zeros up to headers, then the
    // section data as one unchanged block.
    std::vector<uint8_t> combined(dosStub.begin(), dosStub.end());
    combined.resize(peAt, 0);
    combined.insert(combined.end(), windowsStub.begin() + static_cast<std::ptrdiff_t>(old.peAt),
                    windowsStub.begin() + static_cast<std::ptrdiff_t>(old.headersEnd));
    combined.resize(headers, 0);
    combined.insert(combined.end(), windowsStub.begin() + oldHeaders,
                    windowsStub.begin() + static_cast<std::ptrdiff_t>(end));

    const std::span<uint8_t> image(combined);
    // The pointer must be in place before peLayoutOf reads the new image.
    writeLe32(image, MZ_NEW_HEADER_AT, static_cast<uint32_t>(peAt));
    const PeLayout now = peLayoutOf(image);
    writeLe32(image, now.optionalAt + PE_SIZE_OF_HEADERS_AT, static_cast<uint32_t>(headers));
    for (size_t i = 0; i < now.sectionCount; ++i) {
        const size_t at = now.sectionsAt + i * SECTION_HEADER_SIZE;
        // Only sections with file data are moved, the same set the checks above looked at.
        if (readLe32(image, at + 16) != 0) writeLe32(image, at + 20, static_cast<uint32_t>(readLe32(image, at + 20) + shift));
    }
    // The checksum comes last, over the final bytes.
    updatePeChecksum(image);
    return combined;
}

}  // namespace vx::pack
