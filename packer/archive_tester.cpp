#include "packer/archive_tester.h"

#include <algorithm>
#include <cstring>

#include "driver/crc16.h"
#include "driver/member_extraction.h"
#include "expanders/adaptive_expander.h"
#include "expanders/expander_contract.h"
#include "expanders/lzw_expander.h"

namespace vx::pack {

namespace {

// As large as the extractor's buffers get on the host.
constexpr size_t INPUT_SIZE = 65024;
constexpr size_t OUTPUT_SIZE = 65024;
constexpr uint16_t FLUSH_ROOM = 20;
constexpr uint16_t MAX_STEP_ROOM = 4096;
constexpr uint8_t MAX_CODE_WIDTH = 13;

uint16_t runLengthStep(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                       uint16_t* outputRoom, uint8_t*, uint16_t lastChunk) {
    return rleExpand(input, inputCount, output, outputRoom, lastChunk);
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
    return "?";
}

ArchiveTester::ArchiveTester()
    : state_(adaptiveStateSize()), input_(INPUT_SIZE), output_(OUTPUT_SIZE) {
    runLengthState = RunLengthState{0, 0, 0};
}

RunLengthState ArchiveTester::runLengthSnapshot() const { return runLengthState; }

void ArchiveTester::restoreRunLength(const RunLengthState& saved) { runLengthState = saved; }

MemberTest ArchiveTester::test(const MemberHeader& header, std::span<const uint8_t> following) {
    MemberTest result;
    // Judged as the extractor judges it, before its method.
    if (isUnsafeName(header.name) && isExpandable(header.method)) {
        result.verdict = MemberVerdict::UnsafeName;
        return result;
    }
    uint32_t packedSize = header.packedSize;
    size_t readAt = 0;
    ExpanderStep step = nullptr;
    uint8_t* state = state_.data();
    switch (header.method) {
        case METHOD_STORED: break;
        case METHOD_RUN_LENGTH:
            rleReset();
            step = runLengthStep;
            break;
        case METHOD_LZW_RLE:
            // The width byte is read whatever packedSize says, as the extractor does.
            if (following.empty()) {
                result.verdict = MemberVerdict::NoWidthByte;
                return result;
            }
            result.width = following[0];
            readAt = 1;
            if (result.width > MAX_CODE_WIDTH) {
                result.verdict = MemberVerdict::TooManyBits;
                return result;
            }
            lzwInit(state, result.width, 1);
            packedSize -= 1;
            step = lzwExpand;
            break;
        case METHOD_LZW:
            lzwInit(state, MAX_CODE_WIDTH, 0);
            step = lzwExpand;
            break;
        case METHOD_ADAPTIVE:
            adaptiveInit(state);
            step = adaptiveExpand;
            break;
        default: result.verdict = MemberVerdict::Unsupported; return result;
    }

    uint32_t packedRead = 0;
    uint16_t outFill = 0;
    uint16_t finished = 0;
    do {
        const uint32_t wanted = packedSize - packedRead;
        const size_t n = std::min({size_t{wanted}, INPUT_SIZE, following.size() - readAt});
        if (n != 0) std::memcpy(input_.data(), following.data() + readAt, n);
        readAt += n;
        packedRead += static_cast<uint32_t>(n);
        auto chunkLeft = static_cast<uint16_t>(n);
        const uint16_t lastChunk = (n == 0 || packedRead == packedSize) ? 1 : 0;
        uint16_t inOffset = 0;
        do {
            uint16_t inCount = chunkLeft;
            uint16_t outCount = 0;
            const uint8_t* produced = nullptr;
            if (step == nullptr) {
                outCount = chunkLeft;
                produced = input_.data();
                finished = lastChunk;
            } else {
                size_t room = OUTPUT_SIZE - outFill;
                if (room <= FLUSH_ROOM) {
                    outFill = 0;
                    room = OUTPUT_SIZE;
                }
                const auto given = static_cast<uint16_t>(std::min<size_t>(room, MAX_STEP_ROOM));
                outCount = given;
                produced = output_.data() + outFill;
                finished = step(input_.data() + inOffset, &inCount, output_.data() + outFill,
                                &outCount, state, lastChunk);
                // Counts beyond what was handed over, or a step that neither
                // consumes nor produces yet wants to go on, would send the
                // extractor's loop astray or round forever.
                if (inCount > chunkLeft || outCount > given ||
                    (finished == 0 && inCount == 0 && outCount == 0)) {
                    result.verdict = MemberVerdict::ExpanderFault;
                    return result;
                }
                outFill = static_cast<uint16_t>(outFill + outCount);
                inOffset = static_cast<uint16_t>(inOffset + inCount);
            }
            result.crc = crc16Update(produced, outCount, result.crc);
            result.produced += outCount;
            if (result.produced > header.originalSize) {
                result.verdict = MemberVerdict::SizeMismatch;
                return result;
            }
            chunkLeft = static_cast<uint16_t>(chunkLeft - inCount);
        } while (chunkLeft != 0);
    } while (finished == 0);

    if (result.crc != header.crc) {
        result.verdict = MemberVerdict::CrcMismatch;
    } else if (result.produced != header.originalSize) {
        result.verdict = MemberVerdict::SizeMismatch;
    }
    return result;
}

}  // namespace vx::pack
