/*
 * Assembles the host DOS service table and prepares the process for a run. startHostPlatform first
 * clears what an earlier run may have left: terminal mode, the pending temporary file, open files
 * and the held folder. It then fills missing standard descriptors, sets up the console and
 * signals, resets the memory arena and copies the arguments. It hands back hostServices, whose
 * entries are the host functions of the other platform files plus the small ones here, which read
 * the state this file keeps.
 */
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
#include "platform/host_target_folder.h"
#include "platform/host_temporary_file.h"
#include "platform/host_terminal.h"
#include "platform/memory_arena.h"

namespace vx {

// The default arena is the largest one the arena allows.
static_assert(DEFAULT_ARENA_PARAGRAPHS == ARENA_MAX_PARAGRAPHS);

namespace {

MemoryArena arena;
// The segment of the block that arena.reset returns, handed out as the program's segment.
uint16_t programBlock = 0;
// Copies of the arguments and the program's path, so that they outlive
// whatever the caller handed over. The C library's allocator only: the
// program must not need the C++ library's (loading it would cost more than
// a small extraction takes).
char** words = nullptr;
size_t wordCount = 0;
char* programPathText = nullptr;
char* programNameText = nullptr;
// Its error field tells whether a start was given: DOS_OK if so, DOS_INVALID_FUNCTION otherwise.
DosPosition givenArchiveStart;  // as startHostPlatform was told

void forgetStartData() {
    for (size_t i = 0; i < wordCount; ++i) std::free(words[i]);
    std::free(words);
    words = nullptr;
    wordCount = 0;
    std::free(programPathText);
    programPathText = nullptr;
    std::free(programNameText);
    programNameText = nullptr;
}

void keepStartData(int argc, const char* const* argv, const char* programPath) {
    // Frees the copies of an earlier start first, so repeated starts in one process do not leak
    // them.
    forgetStartData();
    // argv[0] is kept apart as the program name, so the words start at argv[1]: argc 3 gives two
    // words.
    const size_t count = argc > 1 ? static_cast<size_t>(argc - 1) : 0;
    words = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    for (size_t i = 0; words != nullptr && i < count && argv[i + 1] != nullptr; ++i) {
        words[i] = strdup(argv[i + 1]);
        if (words[i] == nullptr) break;
        // wordCount counts only the words actually copied, so a failed strdup ends the list there
        // and later words read as absent.
        wordCount = i + 1;
    }
    if (programPath != nullptr) programPathText = strdup(programPath);
    if (argc > 0 && argv[0] != nullptr) programNameText = strdup(argv[0]);
}

DosResult hostAllocateMemory(DosServices*, uint16_t paragraphs) {
    return arena.allocate(paragraphs);
}

DosResult hostResizeMemory(DosServices*, uint16_t segment, uint16_t paragraphs) {
    return arena.resize(segment, paragraphs);
}

uint8_t* hostSegmentAddress(DosServices*, uint16_t segment) { return arena.address(segment); }

uint16_t hostProgramSegment(DosServices*) { return programBlock; }

DosResult hostProgramPath(DosServices*, char* buffer, uint16_t size) {
    if (programPathText == nullptr) return {DOS_INVALID_FUNCTION, 0};
    const size_t length = std::strlen(programPathText);
    // The buffer must hold the terminator too, so a 10-character path needs a size of 11 or more;
    // the count returned excludes the terminator.
    if (length + 1 > size) return {DOS_PATH_NOT_FOUND, 0};
    std::memcpy(buffer, programPathText, length + 1);
    return {DOS_OK, static_cast<uint16_t>(length)};
}

DosPosition hostArchiveStart(DosServices*) { return givenArchiveStart; }

const char* hostCommandWord(DosServices*, uint16_t index) {
    return index < wordCount ? words[index] : nullptr;
}

char hostSwitchCharacter(DosServices*) { return '-'; }

// Any byte but the slash and NUL can stand in a POSIX name; the core has
// refused the rest.
uint16_t hostRefusesName(DosServices*, const char*) { return 0; }

const char* hostProgramName(DosServices*) { return programNameText; }

char hostPathSeparator(DosServices*) { return '/'; }

void hostTerminate(DosServices*, uint8_t returnCode) {
    // The terminal is put back in its saved mode before the process ends.
    restoreTerminal();
    std::exit(returnCode);
}

DosServices hostServices = {
    .context = nullptr,
    .displayChar = hostDisplayChar,
    .writeConsole = hostWriteConsole,
    .consoleTraits = hostConsoleTraits,
    .readKey = hostReadKey,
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
    .holdFolder = hostHoldFolder,
    .allocateMemory = hostAllocateMemory,
    .resizeMemory = hostResizeMemory,
    .segmentAddress = hostSegmentAddress,
    .programSegment = hostProgramSegment,
    .programPath = hostProgramPath,
    .archiveStart = hostArchiveStart,
    .commandWord = hostCommandWord,
    .switchCharacter = hostSwitchCharacter,
    .refusesName = hostRefusesName,
    .programName = hostProgramName,
    .pathSeparator = hostPathSeparator,
    .terminate = hostTerminate,
};

// No file may get the handle of standard input, output or error.
void occupyStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // Only a descriptor that is closed (EBADF) gets filled; one that is already open stays as
        // it is.
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free number, which is usually the missing descriptor itself;
        // otherwise dup2 moves it there.
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

}  // namespace

DosServices* startHostPlatform(int argc, const char* const* argv, const HostOptions& options) {
    // These first four calls each clear state that an earlier run in the same process may have
    // left.
    restoreTerminal();
    resetPendingTemporaryFile();
    closeOpenedFiles();
    releaseHeldFolder();
    // This is done before any file is opened, so no later handle can take 0, 1 or 2.
    occupyStandardDescriptors();
    configureHostConsole(options.consoleFd, options.errorFd, options.keyboardFd, options.consoleStyle);
    installSignalHandlers();

    programBlock = arena.reset(options.arenaParagraphs);
    keepStartData(argc, argv, options.programPath);
    givenArchiveStart = {options.archiveStartGiven ? uint16_t{DOS_OK} : uint16_t{DOS_INVALID_FUNCTION},
                         options.archiveStart};
    return &hostServices;
}

}  // namespace vx
