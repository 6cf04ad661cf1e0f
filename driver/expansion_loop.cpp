#include "driver/expansion_loop.h"

#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/progress_bar.h"
#include "driver/crc16.h"
#include "driver/extraction_context.h"
#include "driver/run_options.h"
#include "expanders/adaptive_expander.h"
#include "expanders/expander_contract.h"
#include "expanders/lzw_expander.h"
#include "expanders/run_length_expander.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t FLUSH_ROOM = 20;
constexpr uint16_t MAX_STEP_ROOM = 4096;
constexpr uint8_t MAX_CODE_WIDTH = 13;

// The working values of one expandMember call.
struct ExpansionLoop {
    uint32_t packedRead;
    uint16_t chunkLeft;
    uint16_t inOffset;
    uint16_t inCount;
    uint16_t outFill;
    uint16_t outCount;
    uint16_t lastChunk;
    uint16_t finished;
    uint16_t crc;
    uint32_t produced;
    uint16_t drawnCells;
    uint8_t* window;  // where flushOutput writes from and the CRC is taken
};

uint16_t runLengthStep(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                       uint16_t* outputRoom, uint8_t*, uint16_t lastChunk) {
    return rleExpand(input, inputCount, output, outputRoom, lastChunk);
}

// The expander step of a method, or none for the stored method.
ExpanderStep stepFor(uint8_t method) {
    switch (method) {
        case METHOD_RUN_LENGTH: return runLengthStep;
        case METHOD_LZW_RLE:
        case METHOD_LZW: return lzwExpand;
        case METHOD_ADAPTIVE: return adaptiveExpand;
        default: return nullptr;
    }
}

// 0 on success, else a DOS error code (101 for a short write). A test run
// writes nothing.
uint16_t flushOutput(ExpansionLoop& loop) {
    if (loop.outFill != 0 && runOptions.mode != RunMode::Test) {
        const DosResult written = dos::writeFile(context.outputHandle, loop.window, loop.outFill);
        if (written.error != DOS_OK) return written.error;
        if (written.value < loop.outFill) return ERROR_DISK_FULL;
    }
    loop.outFill = 0;
    return DOS_OK;
}

void writeHeading() {
    if (runOptions.quiet) return;
    writeText(runOptions.mode == RunMode::Test ? "Testing " : "Expanding ");
    writeText(context.header.name);
    writeText(" ");
    for (uint16_t i = 0; i < PROGRESS_BAR_WIDTH; ++i) writeChar(LIGHT_SHADE);
    for (uint16_t i = 0; i < PROGRESS_BAR_WIDTH; ++i) writeChar(BACKSPACE);
}

// Without the heading, a failure's message names the member first.
void nameMemberIfQuiet() {
    if (!runOptions.quiet) return;
    writeText(context.header.name);
    writeText(": ");
}

void reportFailure(uint16_t dosError) {
    nameMemberIfQuiet();
    reportDosError(dosError);
}

void reportDamage() {
    nameMemberIfQuiet();
    writeLine("CRC mismatch, file damaged.");
    raiseExitCode(1);
}

// Method 8 begins with its maximum code width.
uint16_t startLzwWithWidthByte(uint8_t* state) {
    uint8_t width = 0;
    const DosResult read = dos::readFile(context.archiveHandle, &width, 1);
    if (read.error != DOS_OK) {
        reportFailure(read.error);
        return 0;
    }
    if (read.value == 0) {
        reportDamage();
        return 0;
    }
    if (width > MAX_CODE_WIDTH) {
        nameMemberIfQuiet();
        writeText("Packed with too many bits (");
        writeDecimal(width);
        writeLine(")");
        raiseExitCode(1);
        return 0;
    }
    lzwInit(state, width, 1);
    context.header.packedSize -= 1;
    return 1;
}

uint16_t startMember(uint8_t* state) {
    switch (context.header.method) {
        case METHOD_RUN_LENGTH: rleReset(); return 1;
        case METHOD_LZW_RLE: return startLzwWithWidthByte(state);
        case METHOD_LZW: lzwInit(state, MAX_CODE_WIDTH, 0); return 1;
        case METHOD_ADAPTIVE: adaptiveInit(state); return 1;
        default: return 1;
    }
}

}  // namespace

uint16_t expandMember() {
    const MemberHeader& header = context.header;
    writeHeading();

    ExpansionLoop loop{};
    uint8_t* input = dos::segmentAddress(context.inputSegment);
    uint8_t* output = dos::segmentAddress(context.outputSegment);
    uint8_t* state = dos::segmentAddress(context.stateSegment);
    const ExpanderStep step = stepFor(header.method);
    // The stored method writes each chunk straight from the input buffer.
    loop.window = step == nullptr ? input : output;
    if (!startMember(state)) return 0;

    do {
        loop.inOffset = 0;
        const uint32_t wanted = header.packedSize - loop.packedRead;
        const uint16_t ask = wanted < context.inputSize ? static_cast<uint16_t>(wanted)
                                                        : context.inputSize;
        const DosResult read = dos::readFile(context.archiveHandle, input, ask);
        if (read.error != DOS_OK) {
            reportFailure(read.error);
            return 0;
        }
        loop.chunkLeft = read.value;
        loop.packedRead += read.value;
        loop.lastChunk = (read.value == 0 || loop.packedRead == header.packedSize) ? 1 : 0;

        do {
            loop.inCount = loop.chunkLeft;
            uint16_t stepStart = 0;
            if (step == nullptr) {
                loop.outFill = loop.outCount = loop.chunkLeft;
                if (const uint16_t error = flushOutput(loop)) {
                    reportFailure(error);
                    return 0;
                }
                loop.finished = loop.lastChunk;
            } else {
                uint16_t room = static_cast<uint16_t>(context.outputSize - loop.outFill);
                if (room <= FLUSH_ROOM) {
                    if (const uint16_t error = flushOutput(loop)) {
                        reportFailure(error);
                        return 0;
                    }
                    room = context.outputSize;
                }
                loop.outCount = room < MAX_STEP_ROOM ? room : MAX_STEP_ROOM;
                stepStart = loop.outFill;
                loop.finished = step(input + loop.inOffset, &loop.inCount, output + loop.outFill,
                                     &loop.outCount, state, loop.lastChunk);
                loop.outFill = static_cast<uint16_t>(loop.outFill + loop.outCount);
                loop.inOffset = static_cast<uint16_t>(loop.inOffset + loop.inCount);
            }
            loop.crc = crc16Update(loop.window + stepStart, loop.outCount, loop.crc);
            loop.produced += loop.outCount;
            if (!runOptions.quiet) {
                advanceProgressBar(loop.produced, header.originalSize, PROGRESS_BAR_WIDTH,
                                   loop.drawnCells);
            }
            loop.chunkLeft = static_cast<uint16_t>(loop.chunkLeft - loop.inCount);
        } while (loop.chunkLeft != 0);
    } while (!loop.finished);

    for (uint16_t i = 0; i < loop.drawnCells; ++i) writeChar(BACKSPACE);
    // A CRC that starts at 0 cannot see zeros added or lost at either end:
    // the size must match too.
    if (loop.crc != header.crc || loop.produced != header.originalSize) {
        reportDamage();
        return 0;
    }
    if (const uint16_t error = flushOutput(loop)) {
        reportFailure(error);
        return 0;
    }
    if (!runOptions.quiet) writeLine("Finished. ");
    return 1;
}

}  // namespace vx
