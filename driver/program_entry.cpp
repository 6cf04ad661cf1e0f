#include "driver/program_entry.h"

#include "console/buffer_sizing.h"
#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/file_services.h"
#include "driver/extraction_context.h"
#include "driver/member_extraction.h"
#include "driver/record_reader.h"
#include "expanders/adaptive_expander.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t COMMAND_TAIL_OFFSET = 0x81;
constexpr uint16_t COMMAND_TAIL_SIZE = 127;  // up to the end of the program segment prefix
constexpr uint16_t PROGRAM_BLOCK_PARAGRAPHS = 0x400;

bool endsWord(uint8_t c) { return c <= 0x20; }

}  // namespace

uint16_t readTargetPrefix(const uint8_t* commandTail, char* targetPrefix) {
    uint16_t i = 0;
    targetPrefix[0] = '\0';
    while (i < COMMAND_TAIL_SIZE && endsWord(commandTail[i])) {
        if (commandTail[i] == CARRIAGE_RETURN) return 1;
        ++i;
    }
    uint16_t length = 0;
    while (i < COMMAND_TAIL_SIZE && !endsWord(commandTail[i])) {
        // 79 characters at most, and one of the 80 bytes goes to the NUL.
        if (length == TARGET_PREFIX_SIZE - 1) {
            targetPrefix[0] = '\0';
            return 0;
        }
        targetPrefix[length++] = static_cast<char>(commandTail[i++]);
    }
    if (length == 0) return 1;
    const char last = targetPrefix[length - 1];
    if (last != '\\' && last != ':') {
        if (length == TARGET_PREFIX_SIZE - 1) {
            targetPrefix[0] = '\0';
            return 0;
        }
        targetPrefix[length++] = '\\';
    }
    targetPrefix[length] = '\0';
    return 1;
}

void extractArchive(const char* targetPrefix) {
    const uint16_t stateParagraphs =
        static_cast<uint16_t>((adaptiveStateSize() + PARAGRAPH_SIZE - 1) / PARAGRAPH_SIZE);
    const DosResult state = dos::allocateMemory(stateParagraphs);
    if (state.error != DOS_OK) {
        reportNoMemory();
        return;
    }
    context.stateSegment = state.value;

    const FarBuffer input = allocateBuffer(2);
    if (input.size == 0) return;
    context.inputSegment = input.segment;
    context.inputSize = input.size;

    const FarBuffer output = allocateBuffer(1);
    if (output.size == 0) return;
    context.outputSegment = output.segment;
    context.outputSize = output.size;

    const ConfigBlock config = readConfigBlock();
    const uint16_t handle = openFile(config.ownFileName);
    if (handle == INVALID_HANDLE) {
        // Nothing was extracted: that is no success.
        raiseExitCode(1);
        return;
    }
    context.archiveHandle = handle;

    uint32_t next = config.archiveStart;
    while (true) {
        dos::moveFilePointer(context.archiveHandle, static_cast<int32_t>(next), DOS_SEEK_START);
        if (!readNextHeader()) return;
        // Taken before the member is expanded: the next record lies behind its
        // packed bytes, whatever the expansion reads or leaves.
        next = currentPosition(context.archiveHandle) + context.header.packedSize;
        extractMember(targetPrefix);
        if (context.ExitCode >= 2) return;
    }
}

uint8_t runExtractor() {
    char targetPrefix[TARGET_PREFIX_SIZE];
    const uint16_t programSegment = dos::programSegment();
    const uint8_t* commandTail = dos::segmentAddress(programSegment) + COMMAND_TAIL_OFFSET;
    if (!readTargetPrefix(commandTail, targetPrefix)) {
        writeLine("Directory name too long.");
        context.ExitCode = 1;
        return context.ExitCode;
    }
    dos::resizeMemory(programSegment, PROGRAM_BLOCK_PARAGRAPHS);
    context.ExitCode = 0;
    extractArchive(targetPrefix);
    return context.ExitCode;
}

void programEntry() { dos::terminate(runExtractor()); }

}  // namespace vx
