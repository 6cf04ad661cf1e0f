// Expands members into nothing with the extractor's own expanders, driven the
// way its expansion loop drives them, and checks what they produce.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "driver/archive_format.h"
#include "expanders/run_length_expander.h"

namespace vx::pack {

enum class MemberVerdict {
    Sound,           // the header's CRC and size
    CrcMismatch,     // the CRC differs
    SizeMismatch,    // the CRC matches but not the size, or more than the size came out
    NoWidthByte,     // method 8 cut off before its code-width byte
    TooManyBits,     // method 8 with a code width above 13
    Unsupported,     // a method the extractor skips
    UnsafeName,      // a name the extractor skips
    ExpanderFault,   // an expander broke its calling contract (would hang the extractor)
};

struct MemberTest {
    MemberVerdict verdict = MemberVerdict::Sound;
    uint16_t crc = 0;       // of what was produced
    uint64_t produced = 0;  // bytes produced
    uint8_t width = 0;      // method 8: the code-width byte
};

// Words a verdict for a report line.
const char* describeVerdict(MemberVerdict verdict);

// Members must be tested in archive order: the last plain byte of one
// method-3 member carries over into the next, as in the extractor. The
// run-length state is process-wide, so only one tester works at a time.
class ArchiveTester {
public:
    ArchiveTester();

    // Reads the next bytes into a buffer, as many as asked for unless the
    // file ends first; the result is the count read.
    using Reader = std::function<size_t(uint8_t* into, size_t count)>;

    // read: the archive's bytes from the end of the member's header on, up to
    // the end of the file; the member reads at most packedSize of them, as a
    // rule (method 8 reads its width byte whatever the size says).
    MemberTest test(const MemberHeader& header, const Reader& read);
    MemberTest test(const MemberHeader& header, std::span<const uint8_t> following);

    // For trial expansions that must leave no trace.
    RunLengthState runLengthSnapshot() const;
    void restoreRunLength(const RunLengthState& saved);

private:
    std::vector<uint8_t> state_;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
};

}  // namespace vx::pack
