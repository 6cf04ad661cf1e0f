#include "driver/expansion_loop.h"

#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/exit_code.h"
#include "console/member_line.h"
#include "console/progress_bar.h"
#include "driver/crc16.h"
#include "driver/extraction_context.h"
#include "driver/run_options.h"
#include "expanders/expander_contract.h"
#include "expanders/feeding_engine.h"
#include "platform/dos_calls.h"

namespace vx {

void nameMemberInMessage() {
    if (!messagesNameTheMember(runOptions.quiet)) return;
    writeText(context.header.name);
    writeText(": ");
}

namespace {

// The working values of one expandMember call; feeding holds the ones of
// the chunk loop that the feeding engine runs.
struct ExpansionLoop {
    FeedingLoop feeding;
    uint16_t crc;
    uint32_t produced;
    uint16_t drawnCells;
    uint8_t* input;
};

// 0 on success, else a DOS error code (101 for a short write). A test run
// writes nothing.
uint16_t writeOutput(const uint8_t* bytes, uint16_t count) {
    if (count != 0 && runOptions.mode != RunMode::Test) {
        const DosResult written = dos::writeFile(context.outputHandle, bytes, count);
        if (written.error != DOS_OK) return written.error;
        if (written.value < count) return ERROR_DISK_FULL;
    }
    return DOS_OK;
}

void writeHeading() {
    if (runOptions.quiet) return;
    openMemberLine(runOptions.mode == RunMode::Test ? "Testing " : "Expanding ", context.header.name);
}

void reportFailure(uint16_t dosError) {
    const MessageScope message;
    nameMemberInMessage();
    reportDosError(dosError);
}

void reportDamage() {
    const MessageScope message;
    nameMemberInMessage();
    writeLine("CRC mismatch, file damaged.");
    raiseExitCode(1);
}

// Before the member's bytes: false when it cannot start (reported).
bool startedWell(const MemberStart& start) {
    switch (start.verdict) {
        case MEMBER_STARTED: return true;
        case MEMBER_READ_FAILED: reportFailure(start.code); return false;
        case MEMBER_WITHOUT_WIDTH: reportDamage(); return false;
        case MEMBER_TOO_WIDE: {
            const MessageScope message;
            nameMemberInMessage();
            writeText("Packed with too many bits (");
            writeDecimal(start.width);
            writeLine(")");
            raiseExitCode(1);
            return false;
        }
    }
    return false;
}

// The feeding engine's callbacks: chunks from the archive into the input
// buffer, output to the member's file, the CRC and the bar after each step.
uint16_t readChunk(void* loopAt, uint16_t ask, const uint8_t** chunk, uint16_t* count) {
    ExpansionLoop& loop = *static_cast<ExpansionLoop*>(loopAt);
    const DosResult read = dos::readFile(context.archiveHandle, loop.input, ask);
    if (read.error != DOS_OK) return read.error;
    *chunk = loop.input;
    *count = read.value;
    return DOS_OK;
}

uint16_t flushWindow(void*, const uint8_t* bytes, uint16_t count) {
    return writeOutput(bytes, count);
}

uint16_t takeStep(void* loopAt, const StepRecord& step, const uint8_t* produced) {
    ExpansionLoop& loop = *static_cast<ExpansionLoop*>(loopAt);
    loop.crc = crc16Update(produced, step.produced, loop.crc);
    loop.produced += step.produced;
    if (!runOptions.quiet && memberLineShowsBar()) {
        advanceProgressBar(loop.produced, context.header.originalSize, PROGRESS_BAR_WIDTH,
                           loop.drawnCells);
    }
    return DOS_OK;
}

}  // namespace

uint16_t expandMember() {
    const MemberHeader& header = context.header;
    writeHeading();

    ExpansionLoop loop{};
    loop.input = dos::segmentAddress(context.inputSegment);
    uint8_t* output = dos::segmentAddress(context.outputSegment);
    Feeder feeder{.step = stepFor(header.method),
                  .state = dos::segmentAddress(context.stateSegment),
                  .packedSize = header.packedSize,
                  .inputSize = context.inputSize,
                  .window = output,
                  .windowSize = context.outputSize,
                  .callbacks = {.context = &loop,
                                .read = readChunk,
                                .flush = flushWindow,
                                .stepped = takeStep,
                                .room = nullptr}};
    if (!startedWell(startMember(header.method, feeder))) return 0;
    if (const uint16_t error = feedMember(feeder, loop.feeding)) {
        reportFailure(error);
        return 0;
    }

    if (!runOptions.quiet) backOverBar(loop.drawnCells);
    // A CRC that starts at 0 cannot see zeros added or lost at either end:
    // the size must match too.
    if (loop.crc != header.crc || loop.produced != header.originalSize) {
        reportDamage();
        return 0;
    }
    if (const uint16_t error = writeOutput(output, loop.feeding.outFill)) {
        reportFailure(error);
        return 0;
    }
    return 1;
}

}  // namespace vx
