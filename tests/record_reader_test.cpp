// The record reader: text records, the plausibility test, stepping over damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_writer.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"

namespace vx {
namespace {

using namespace vx::test;

// Copies the header's in-memory bytes verbatim, so whatever layout MemberHeader has is exactly
// what the archive holds.
std::vector<uint8_t> headerBytes(const MemberHeader& header) {
    const auto* raw = reinterpret_cast<const uint8_t*>(&header);
    return {raw, raw + sizeof header};
}

// A member of method 4: accepted by the reader, refused by extraction with a
// line that shows the header was taken.
MemberHeader unsupportedMember(const char* name = "GOOD.TXT") {
    // Value-initialised, so the sizes, the CRC and the unused name bytes all start at zero.
    MemberHeader header{};
    header.marker = MEMBER_MARKER;
    header.method = 4;
    // At most one byte less than the field is copied, so the field's last byte keeps its zero and
    // a longer name is cut short.
    std::memcpy(header.name, name, std::min(std::strlen(name), sizeof header.name - 1));
    header.date = 0x1234;
    header.time = 0x4321;
    return header;
}

// The exact console line for a method-4 member, CRLF included; seeing it shows the header in front
// of it passed the reader.
const std::string REFUSED = "compression type 4 not supported.\r\n";

struct Outcome {
    uint8_t exitCode;
    std::string console;
};

// Each call gets a fresh session, so no console text or file carries over between cases.
Outcome runArchive(const std::vector<uint8_t>& bytes) {
    HostSession session;
    session.writeOwnFile(bytes);
    const uint8_t code = session.run();
    return {code, session.console()};
}

// The empty record still gives a bare CRLF, and the record holding a NUL is shown only up to it:
// "AB", not the bytes after.
TEST(RecordReader, TextRecords) {
    pack::ArchiveWriter archive;
    archive.addText("");
    archive.addText(std::string("AB\0CD", 5));
    archive.addText("third");
    archive.addEnd();
    const Outcome run = runArchive(archive.bytes());
    EXPECT_EQ(run.console, "\r\nAB\r\nthird\r\n");
    EXPECT_EQ(run.exitCode, 0);
}

TEST(RecordReader, RejectedHeadersAreSearchedPast) {
    struct Case {
        const char* what;
        void (*damage)(MemberHeader&);
    };
    // Captureless lambdas convert to the plain function pointer that Case holds.
    const Case cases[] = {
        {"method 11", [](MemberHeader& h) { h.method = 11; }},
        {"packed size 0x80000000", [](MemberHeader& h) { h.packedSize = 0x80000000u; }},
        {"original size 0x01CB0000", [](MemberHeader& h) { h.originalSize = 0x01CB0000u; }},
        {"13 characters, no NUL", [](MemberHeader& h) { std::memcpy(h.name, "ABCDEFGHIJKLM", 13); }},
        {"blank", [](MemberHeader& h) { std::strcpy(h.name, "A B"); }},
        {"control character", [](MemberHeader& h) { std::strcpy(h.name, "A\x01" "B"); }},
        {"0x7F", [](MemberHeader& h) { std::strcpy(h.name, "A\x7F"); }},
        {"0x80", [](MemberHeader& h) { std::strcpy(h.name, "A\x80"); }},
        {"four after the dot", [](MemberHeader& h) { std::strcpy(h.name, "A.TEXT"); }},
        {"two dots", [](MemberHeader& h) { std::strcpy(h.name, "A.B.C"); }},
    };
    // Each case damages one field of an otherwise valid header, so the rejection comes from that
    // field alone; the good member behind it must still be found and reach extraction.
    for (const auto& c : cases) {
        MemberHeader bad = unsupportedMember("BAD.TXT");
        c.damage(bad);
        pack::ArchiveWriter archive;
        archive.addRaw(headerBytes(bad));
        archive.addMember(unsupportedMember(), {});
        archive.addEnd();
        const Outcome run = runArchive(archive.bytes());
        // From the bad record's start up to and including the good marker.
        EXPECT_EQ(run.console, BAD_HEADER + skipped(30) + REFUSED) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what;
    }
}

// Ten characters before a one-letter extension, an empty name, a trailing or a leading dot, and
// punctuation all pass: the refusal line appears with no BAD_HEADER in front of it.
TEST(RecordReader, AcceptedEdgeHeaders) {
    for (const char* name : {"ABCDEFGHIJ.K", "", "NAME.", ".AB", "!#~"}) {
        pack::ArchiveWriter archive;
        archive.addMember(unsupportedMember(name), {});
        archive.addEnd();
        const Outcome run = runArchive(archive.bytes());
        EXPECT_EQ(run.console, REFUSED) << name;
    }
    // Method 0 ends the archive whatever else the header holds.
    std::vector<uint8_t> end(29, 0xFF);
    end[0] = MEMBER_MARKER;
    end[1] = 0;
    pack::ArchiveWriter archive;
    archive.addRaw(end);
    archive.addMember(unsupportedMember(), {});
    const Outcome run = runArchive(archive.bytes());
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.exitCode, 0);
}

// The count is every byte in front of the good record plus its marker: "XYZ" gives 3 + 1 = 4, the
// text case 6 + 1 = 7.
TEST(RecordReader, ResynchronisationCounts) {
    const struct {
        const char* what;
        std::vector<uint8_t> before;
        unsigned long count;
    } cases[] = {
        {"one stray byte", {0x00}, 2},
        {"first bytes of the archive", {'X', 'Y', 'Z'}, 4},
        // A false marker: the search goes on right behind it and tries the
        // real marker among the 28 bytes it had rejected.
        {"false marker", {0x00, MEMBER_MARKER, 0xFF}, 4},
        // A text record met while searching is passed over, unwritten.
        {"text while searching", {0x00, TEXT_MARKER, 3, 'a', 'b', 'c'}, 7},
    };
    for (const auto& c : cases) {
        pack::ArchiveWriter archive;
        archive.addRaw(c.before);
        archive.addMember(unsupportedMember(), {});
        archive.addEnd();
        const Outcome run = runArchive(archive.bytes());
        EXPECT_EQ(run.console, BAD_HEADER + skipped(c.count) + REFUSED) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what;
    }
}

// Five junk bytes plus the end marker give 6; the member after the end record is never extracted,
// yet the exit code is still 1.
TEST(RecordReader, EndRecordFoundBySearch) {
    pack::ArchiveWriter archive;
    archive.addRaw(bytesOf("junk!"));
    archive.addEnd();
    archive.addMember(unsupportedMember(), {});
    const Outcome run = runArchive(archive.bytes());
    EXPECT_EQ(run.console, BAD_HEADER + skipped(6));
    EXPECT_EQ(run.exitCode, 1);
}

// Each input ends partway through a record or a search; a cut-off text still shows the bytes it
// had, then a CRLF, then BAD_HEADER.
TEST(RecordReader, EndOfFileInsideRecords) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string console;
    } cases[] = {
        {"inside a header", {MEMBER_MARKER, METHOD_STORED, 'A'}, BAD_HEADER},
        {"inside a text", {TEXT_MARKER, 10, 'a', 'b'}, "ab\r\n" + BAD_HEADER},
        {"only a text marker", {TEXT_MARKER}, "\r\n" + BAD_HEADER},
        {"during a search", {0x00, 0x01, 0x02}, BAD_HEADER},
    };
    for (const auto& c : cases) {
        const Outcome run = runArchive(c.bytes);
        EXPECT_EQ(run.console, c.console) << c.what;
        // Damaged, not merely unfinished.
        EXPECT_EQ(run.exitCode, 1) << c.what;
    }
}

}  // namespace
}  // namespace vx
