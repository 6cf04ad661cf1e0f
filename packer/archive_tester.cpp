/*
 * Tests a member by running the extractor's own expander through the feeding engine. Three
 * callbacks drive it: one reads packed bytes, one discards output, and one checks each step,
 * extends the CRC and counts bytes. Each callback gets this member's Expansion through the
 * feeder's context pointer. A member is judged in order: by its name and method, then its method-8
 * start, then how the feeding loop stopped, and last by CRC and size. The tester allocates the
 * expander state and buffers once and reuses them for every member.
 */
#include "packer/archive_tester.h"

#include <algorithm>
#include <cstring>

#include "driver/crc16.h"
#include "driver/member_extraction.h"
#include "expanders/adaptive_expander.h"
#include "expanders/expander_contract.h"
#include "expanders/feeding_engine.h"

namespace vx::pack {

namespace {

// As large as the extractor's buffers get on the host.
constexpr size_t INPUT_SIZE = 65024;
constexpr size_t OUTPUT_SIZE = 65024;

// Where the feeding engine stops short of the member's end.
enum Stop : uint16_t { GO_ON = 0, EXPANDER_FAULT, TOO_LONG };

// What the callbacks need for one member; it lives on test's stack for that one call.
struct Expansion {
    const ArchiveTester::Reader& read;  // the member's bytes, up to the end of the file
    uint8_t* input;                     // the input buffer, INPUT_SIZE bytes
    uint32_t originalSize;
    MemberTest& result;
};

// Reads straight into the tester's input buffer and hands that buffer to the engine as the chunk.
uint16_t readPacked(void* at, uint16_t ask, const uint8_t** chunk, uint16_t* count) {
    Expansion& expansion = *static_cast<Expansion*>(at);
    *chunk = expansion.input;
    *count = static_cast<uint16_t>(expansion.read(expansion.input, ask));
    return GO_ON;
}

// Nothing is written.
uint16_t writeNothing(void*, const uint8_t*, uint16_t) { return GO_ON; }

uint16_t checkStepDone(void* at, const StepRecord& step, const uint8_t* produced) {
    Expansion& expansion = *static_cast<Expansion*>(at);
    // A step that breaks its contract would send the extractor's loop astray
    // or round forever.
    if (checkStep(step) != STEP_KEPT_CONTRACT) return EXPANDER_FAULT;
    MemberTest& result = expansion.result;
    // The CRC chains across steps, starting from MemberTest's 0.
    result.crc = crc16Update(produced, step.produced, result.crc);
    result.produced += step.produced;
    // Stopping once output passes originalSize bounds the work on a damaged member. With an
    // original size of 1000, the step that brings produced to 1001 or more stops it.
    return result.produced > expansion.originalSize ? TOO_LONG : GO_ON;
}

}  // namespace

const char* describeVerdict(MemberVerdict verdict) {
    switch (verdict) {
        case MemberVerdict::Sound: return "OK";
        case MemberVerdict::CrcMismatch: return "CRC mismatch, damaged";
        case MemberVerdict::SizeMismatch: return "size mismatch, damaged";
        case MemberVerdict::NoWidthByte: return "cut off before its code width, damaged";
        case MemberVerdict::TooManyBits: return "code width above 13, damaged";
        case MemberVerdict::Unsupported: return "method not supported by the extractor";
        case MemberVerdict::UnsafeName: return "unsafe file name, skipped by the extractor";
        case MemberVerdict::ExpanderFault: return "expander stalled";
    }
    // Reached only for a value outside the enum.
    return "?";
}

ArchiveTester::ArchiveTester()
    : state_(adaptiveStateSize()), input_(INPUT_SIZE), output_(OUTPUT_SIZE) {
    // The run-length state is process-wide, so constructing a tester resets it for every tester.
    runLengthState = RunLengthState{0, 0, 0};
}

RunLengthState ArchiveTester::runLengthSnapshot() const { return runLengthState; }

void ArchiveTester::restoreRunLength(const RunLengthState& saved) { runLengthState = saved; }

MemberTest ArchiveTester::test(const MemberHeader& header, std::span<const uint8_t> following) {
    size_t at = 0;
    // The lambda keeps its position in at, clamps each read to the end of following and returns 0
    // once it is used up.
    return test(header, [&](uint8_t* into, size_t count) {
        const size_t n = std::min(count, following.size() - at);
        if (n != 0) std::memcpy(into, following.data() + at, n);
        at += n;
        return n;
    });
}

MemberTest ArchiveTester::test(const MemberHeader& header, const Reader& read) {
    MemberTest result;
    // Judged as the extractor judges it, before its method.
    if (isUnsafeName(header.name) && isExpandable(header.method)) {
        result.verdict = MemberVerdict::UnsafeName;
        return result;
    }
    const ExpanderStep step = stepFor(header.method);
    // A stored member goes on with no step; any other method without one is skipped.
    if (step == nullptr && header.method != METHOD_STORED) {
        result.verdict = MemberVerdict::Unsupported;
        return result;
    }

    Expansion expansion{read, input_.data(), header.originalSize, result};
    Feeder feeder{.step = step,
                  .state = state_.data(),
                  .packedSize = header.packedSize,
                  .inputSize = static_cast<uint16_t>(INPUT_SIZE),
                  .window = output_.data(),
                  .windowSize = static_cast<uint16_t>(OUTPUT_SIZE),
                  .callbacks = {.context = &expansion,
                                .read = readPacked,
                                .flush = writeNothing,
                                .stepped = checkStepDone,
                                .room = nullptr}};
    // A method-8 width byte is read whatever packedSize says, as the
    // extractor does.
    const MemberStart start = startMember(header.method, feeder);
    result.width = start.width;
    switch (start.verdict) {
        case MEMBER_WITHOUT_WIDTH: result.verdict = MemberVerdict::NoWidthByte; return result;
        case MEMBER_TOO_WIDE: result.verdict = MemberVerdict::TooManyBits; return result;
        default: break;
    }
    FeedingLoop loop{};
    switch (feedMember(feeder, loop)) {
        case EXPANDER_FAULT: result.verdict = MemberVerdict::ExpanderFault; return result;
        case TOO_LONG: result.verdict = MemberVerdict::SizeMismatch; return result;
        default: break;
    }
    // CRC is checked before size, so a member wrong in both is reported as a CRC mismatch.
    if (result.crc != header.crc) {
        result.verdict = MemberVerdict::CrcMismatch;
    } else if (result.produced != header.originalSize) {
        result.verdict = MemberVerdict::SizeMismatch;
    }
    return result;
}

}  // namespace vx::pack
