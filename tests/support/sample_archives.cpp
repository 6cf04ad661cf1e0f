/*
 * Builds sample archives with ArchiveWriter. The damaged one holds a text record, a good stored
 * member, a member whose header CRC no longer matches its data, bytes that form no record, and
 * then, from a second writer, one more member and the end record. twoFiles holds two stored
 * members and the end record.
 */
#include "tests/support/sample_archives.h"

#include "packer/archive_writer.h"
#include "tests/support/test_files.h"

namespace vx::test {

std::vector<uint8_t> damagedArchive(const std::string& text) {
    const auto data = bytesOf("some data");
    MemberHeader broken = pack::makeMemberHeader("BROKEN.DAT", METHOD_STORED, data, data, 0, 0);
    // The XOR changes the header's CRC, so it no longer matches the member's data.
    broken.crc ^= 0x0101;
    pack::ArchiveWriter archive;
    archive.addText(text);
    archive.addStored("GOOD.TXT", bytesOf("good\r\n"));
    archive.addMember(broken, data);
    std::vector<uint8_t> bytes = archive.bytes();
    // Bytes that are no record: the walk steps over them to the next header.
    const std::vector<uint8_t> junk = bytesOf("\x1A\x09not a header at all");
    bytes.insert(bytes.end(), junk.begin(), junk.end());
    pack::ArchiveWriter rest;
    rest.addStored("LAST.TXT", bytesOf("last"));
    rest.addEnd();
    bytes.insert(bytes.end(), rest.bytes().begin(), rest.bytes().end());
    return bytes;
}

// Two stored members followed by the end record.
std::vector<uint8_t> twoFiles() {
    pack::ArchiveWriter archive;
    archive.addStored("OLD.TXT", bytesOf("new contents"));
    archive.addStored("B.TXT", bytesOf("b"));
    archive.addEnd();
    return archive.bytes();
}

}  // namespace vx::test
