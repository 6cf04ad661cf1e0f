#include "platform/host_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

MemoryArena arena;
uint16_t programBlock = 0;
std::vector<std::string> words;
std::string programPathText;
bool programPathKnown = false;

DosResult hostAllocateMemory(DosServices*, uint16_t paragraphs) {
    return arena.allocate(paragraphs);
}

DosResult hostResizeMemory(DosServices*, uint16_t segment, uint16_t paragraphs) {
    return arena.resize(segment, paragraphs);
}

uint8_t* hostSegmentAddress(DosServices*, uint16_t segment) { return arena.address(segment); }

uint16_t hostProgramSegment(DosServices*) { return programBlock; }

DosResult hostProgramPath(DosServices*, char* buffer, uint16_t size) {
    if (!programPathKnown) return {DOS_INVALID_FUNCTION, 0};
    if (programPathText.size() + 1 > size) return {DOS_PATH_NOT_FOUND, 0};
    std::memcpy(buffer, programPathText.c_str(), programPathText.size() + 1);
    return {DOS_OK, static_cast<uint16_t>(programPathText.size())};
}

const char* hostCommandWord(DosServices*, uint16_t index) {
    return index < words.size() ? words[index].c_str() : nullptr;
}

char hostSwitchCharacter(DosServices*) { return '-'; }

void hostTerminate(DosServices*, uint8_t returnCode) {
    restoreTerminal();
    std::exit(returnCode);
}

DosServices hostServices = {
    .context = nullptr,
    .displayChar = hostDisplayChar,
    .readKeyWithEcho = hostReadKeyWithEcho,
    .openFile = hostOpenFile,
    .createUniqueFile = hostCreateUniqueFile,
    .readFile = hostReadFile,
    .writeFile = hostWriteFile,
    .moveFilePointer = hostMoveFilePointer,
    .closeFile = hostCloseFile,
    .deleteFile = hostDeleteFile,
    .renameFile = hostRenameFile,
    .replaceFile = hostReplaceFile,
    .setFileDateTime = hostSetFileDateTime,
    .findFirstFile = hostFindFirstFile,
    .getFileAttributes = hostGetFileAttributes,
    .allocateMemory = hostAllocateMemory,
    .resizeMemory = hostResizeMemory,
    .segmentAddress = hostSegmentAddress,
    .programSegment = hostProgramSegment,
    .programPath = hostProgramPath,
    .commandWord = hostCommandWord,
    .switchCharacter = hostSwitchCharacter,
    .terminate = hostTerminate,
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

}  // namespace

DosServices* startHostPlatform(int argc, const char* const* argv, const HostOptions& options) {
    restoreTerminal();
    resetPendingTemporaryFile();
    closeOpenedFiles();
    occupyStandardDescriptors();
    configureConsole(options.consoleFd, options.keyboardFd, options.consoleEncoding);
    installSignalHandlers();

    programBlock = arena.reset(options.arenaParagraphs);
    words.clear();
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
    programPathKnown = options.programPath != nullptr;
    programPathText = programPathKnown ? options.programPath : "";
    return &hostServices;
}

}  // namespace vx
