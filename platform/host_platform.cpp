#include "platform/host_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_console.h"
#include "platform/host_directory.h"
#include "platform/host_file_access.h"
#include "platform/host_open_files.h"
#include "platform/host_signals.h"
#include "platform/host_temporary_file.h"
#include "platform/host_terminal.h"
#include "platform/memory_arena.h"

namespace vx {

static_assert(DEFAULT_ARENA_PARAGRAPHS == ARENA_MAX_PARAGRAPHS);

namespace {

constexpr size_t COMMAND_TAIL_LENGTH_OFFSET = 0x80;
constexpr size_t COMMAND_TAIL_OFFSET = 0x81;
constexpr size_t COMMAND_TAIL_MAX = 126;  // room up to the end of the prefix, then the 0x0D

MemoryArena arena;
uint16_t programBlock = 0;

DosResult hostAllocateMemory(DosServices*, uint16_t paragraphs) {
    return arena.allocate(paragraphs);
}

DosResult hostResizeMemory(DosServices*, uint16_t segment, uint16_t paragraphs) {
    return arena.resize(segment, paragraphs);
}

uint8_t* hostSegmentAddress(DosServices*, uint16_t segment) { return arena.address(segment); }

uint16_t hostProgramSegment(DosServices*) { return programBlock; }

void hostTerminate(DosServices*, uint8_t returnCode) {
    restoreTerminal();
    std::exit(returnCode);
}

DosServices hostServices = {
    nullptr,
    hostDisplayChar,
    hostReadKeyWithEcho,
    hostOpenFile,
    hostCreateFile,
    hostCreateUniqueFile,
    hostReadFile,
    hostWriteFile,
    hostMoveFilePointer,
    hostCloseFile,
    hostDeleteFile,
    hostReplaceFile,
    hostSetFileDateTime,
    hostFindFirstFile,
    hostGetFileAttributes,
    hostAllocateMemory,
    hostResizeMemory,
    hostSegmentAddress,
    hostProgramSegment,
    hostTerminate,
};

// No file may get the handle of standard input, output or error.
void occupyStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

void writeCommandTail(uint8_t* prefix, int argc, const char* const* argv) {
    uint8_t* tail = prefix + COMMAND_TAIL_OFFSET;
    size_t length = 0;
    for (int i = 1; i < argc && argv[i] != nullptr && length < COMMAND_TAIL_MAX; ++i) {
        if (i > 1) tail[length++] = ' ';
        for (const char* c = argv[i]; *c != '\0' && length < COMMAND_TAIL_MAX; ++c) {
            tail[length++] = static_cast<uint8_t>(*c);
        }
    }
    tail[length] = 0x0D;
    prefix[COMMAND_TAIL_LENGTH_OFFSET] = static_cast<uint8_t>(length);
}

}  // namespace

DosServices* startHostPlatform(int argc, const char* const* argv, const HostOptions& options) {
    restoreTerminal();
    resetPendingTemporaryFile();
    closeOpenedFiles();
    occupyStandardDescriptors();
    configureConsole(options.consoleFd, options.keyboardFd);
    installSignalHandlers();

    programBlock = arena.reset(options.arenaParagraphs);
    writeCommandTail(arena.address(programBlock), argc, argv);
    return &hostServices;
}

}  // namespace vx
