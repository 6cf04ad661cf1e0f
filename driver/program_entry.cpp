#include "driver/program_entry.h"

#include "console/buffer_sizing.h"
#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/exit_code.h"
#include "console/file_services.h"
#include "driver/archive_listing.h"
#include "driver/command_line.h"
#include "driver/config_block.h"
#include "driver/extraction_context.h"
#include "driver/help_text.h"
#include "driver/member_extraction.h"
#include "driver/record_reader.h"
#include "driver/run_options.h"
#include "driver/target_folder.h"
#include "expanders/adaptive_expander.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t PROGRAM_BLOCK_PARAGRAPHS = 0x400;

uint32_t membersSeen = 0;
bool archiveOpened = false;

// The state block and the two buffers; false when memory ran short (reported).
bool takeMemory() {
    const uint16_t stateParagraphs =
        static_cast<uint16_t>((adaptiveStateSize() + PARAGRAPH_SIZE - 1) / PARAGRAPH_SIZE);
    const DosResult state = dos::allocateMemory(stateParagraphs);
    if (state.error != DOS_OK) {
        reportNoMemory();
        return false;
    }
    context.stateSegment = state.value;

    const FarBuffer input = allocateBuffer(2);
    if (input.size == 0) return false;
    context.inputSegment = input.segment;
    context.inputSize = input.size;

    const FarBuffer output = allocateBuffer(1);
    if (output.size == 0) return false;
    context.outputSegment = output.segment;
    context.outputSize = output.size;
    return true;
}

// The program's own file could not be read: said as the user knows the
// program, with the reason, rather than by the path the host opened.
void reportOwnFileUnreadable(uint16_t error) {
    const MessageScope message;
    writeText("Cannot read ");
    writeProgramName();
    writeText(", the program's own file: ");
    if (error == DOS_ACCESS_DENIED) {
        writeLine("permission denied (it needs read permission, not only execute).");
    } else if (error == DOS_FILE_NOT_FOUND || error == DOS_PATH_NOT_FOUND) {
        writeLine("not found.");
    } else {
        writeLine(dosErrorMessage(error));
    }
    raiseExitCode(error >= 6 ? 7 : 1);
}

// The file this program runs from, read-only: by the path the host gives
// for it, else by the name in the configuration block, in the current folder.
bool openOwnFile(const ConfigBlock& config) {
    char path[PROGRAM_PATH_SIZE];
    const char* name = config.ownFileName;
    if (dos::programPath(path, PROGRAM_PATH_SIZE).error == DOS_OK) name = path;
    uint16_t handle = INVALID_HANDLE;
    if (consoleStyle() == ConsoleStyle::Dos) {
        handle = openFile(name);
    } else {
        const DosResult opened = dos::openFile(name, DOS_OPEN_READ);
        if (opened.error != DOS_OK) {
            reportOwnFileUnreadable(opened.error);
            return false;
        }
        handle = opened.value;
    }
    if (handle == INVALID_HANDLE) {
        // Nothing was extracted: that is no success.
        raiseExitCode(1);
        return false;
    }
    context.archiveHandle = handle;
    return true;
}

// A configuration block that puts the archive behind the end of the file
// would have the walk search from where no archive can be.
bool archiveStartsInFile(const ConfigBlock& config) {
    const DosPosition end = dos::moveFilePointer(context.archiveHandle, 0, DOS_SEEK_END);
    if (end.error != DOS_OK || config.archiveStart <= end.position) return true;
    writeLine("This file is damaged: it ends before its archive begins.");
    raiseExitCode(1);
    return false;
}

void takeMember(const char* targetPrefix) {
    ++membersSeen;
    switch (runOptions.mode) {
        case RunMode::Extract:
        case RunMode::Test: extractMember(targetPrefix); break;
        case RunMode::List: listMember(); break;
        case RunMode::Help:
        case RunMode::Version: break;
    }
}

// Takes the three memory blocks, opens the program's own file and walks the
// archive, record by record, doing with each member what the run asks.
void extractArchive(const char* targetPrefix) {
    membersSeen = 0;
    archiveOpened = false;
    if (!takeMemory()) return;
    ConfigBlock config = readConfigBlock();
    // Where the host was told where the archive begins, it knows better.
    const DosPosition given = dos::archiveStart();
    if (given.error == DOS_OK) config.archiveStart = given.position;
    if (!openOwnFile(config)) return;
    archiveOpened = true;
    if (!archiveStartsInFile(config)) return;
    if (runOptions.mode == RunMode::Extract && !holdTargetFolder(targetPrefix)) return;

    if (runOptions.mode == RunMode::List) writeListingHeading();
    uint32_t next = config.archiveStart;
    while (true) {
        dos::moveFilePointer(context.archiveHandle, static_cast<int32_t>(next), DOS_SEEK_START);
        if (!readNextHeader()) break;
        // Taken before the member is expanded: the next record lies behind its
        // packed bytes, whatever the expansion reads or leaves.
        next = currentPosition(context.archiveHandle) + context.header.packedSize;
        takeMember(targetPrefix);
        if (ExitCode >= 2) return;
    }
    if (runOptions.mode == RunMode::List) writeListingTotal();
}

// Help, then how many members the archive holds, counted by a walk that
// shows nothing. Help is no failure, whatever the walk meets.
void runHelp() {
    writeHelp();
    muteConsole(true);
    extractArchive("");
    muteConsole(false);
    writeMemberCount(archiveOpened, membersSeen);
    ExitCode = 0;
}

}  // namespace

uint8_t runExtractor() {
    char targetPrefix[TARGET_PREFIX_SIZE];
    ExitCode = 0;
    configureConsole(dos::consoleTraits());
    const uint16_t understood = readCommandLine(runOptions, targetPrefix);
    if (runOptions.raw) useRawConsole();
    if (!understood) {
        reportCommandLineError();
        ExitCode = 1;
        return ExitCode;
    }
    dos::resizeMemory(dos::programSegment(), PROGRAM_BLOCK_PARAGRAPHS);
    if (runOptions.mode == RunMode::Version) {
        writeVersion();
    } else if (runOptions.mode == RunMode::Help) {
        runHelp();
    } else {
        extractArchive(targetPrefix);
    }
    return ExitCode;
}

void programEntry() { dos::terminate(runExtractor()); }

}  // namespace vx
