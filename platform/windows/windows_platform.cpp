/*
 * Fills a DosServices table with Win32 functions and brings it up. startWindowsPlatform must run
 * once before the table is used. It splits the command line and sets the console from it. It
 * installs the Ctrl-C handler, whose critical section the file calls enter, and builds the memory
 * arena in static storage. Most entries pass straight to the file, folder, console and path
 * helpers; the memory entries go to the arena.
 */
#include "platform/windows/windows_platform.h"

#include <windows.h>

#include <new>

#include "platform/memory_arena.h"
#include "platform/windows/windows_command_line.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_directory.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_folder.h"
#include "platform/windows/windows_paths.h"
#include "platform/windows/windows_temporary_file.h"

namespace vx {

namespace {

// No C runtime runs constructors here: the arena is made at start.
alignas(MemoryArena) unsigned char arenaStorage[sizeof(MemoryArena)];
// Null until startWindowsPlatform places the arena; the memory entries below use it unchecked, so
// none may run earlier.
MemoryArena* arenaMade = nullptr;
// The segment that reset returns, for the block first owning the whole arena.
uint16_t programBlock = 0;

DosResult windowsAllocateMemory(DosServices*, uint16_t paragraphs) { return arenaMade->allocate(paragraphs); }

DosResult windowsResizeMemory(DosServices*, uint16_t segment, uint16_t paragraphs) {
    return arenaMade->resize(segment, paragraphs);
}

uint8_t* windowsSegmentAddress(DosServices*, uint16_t segment) { return arenaMade->address(segment); }

uint16_t windowsProgramSegment(DosServices*) { return programBlock; }

// The stub expands its own archive only.
DosPosition windowsArchiveStart(DosServices*) { return {DOS_INVALID_FUNCTION, 0}; }

const char* windowsCommandWord(DosServices*, uint16_t index) { return commandLineWord(index); }

// Options reach the core with '/', whichever of '/' and '-' was typed.
char windowsSwitchCharacter(DosServices*) { return '/'; }

// The help names the program by its file's name.
const char* windowsProgramName(DosServices*) { return nullptr; }

char windowsPathSeparator(DosServices*) { return '\\'; }

// The console's input mode goes back first, since ExitProcess does not return.
void windowsTerminate(DosServices*, uint8_t returnCode) {
    restoreWindowsConsole();
    ExitProcess(returnCode);
}

DosServices windowsServices = {
    .context = nullptr,
    .displayChar = windowsDisplayChar,
    .writeConsole = windowsWriteConsole,
    .consoleTraits = windowsConsoleTraits,
    .readKey = windowsReadKey,
    .openFile = windowsOpenFile,
    .createUniqueFile = windowsCreateUniqueFile,
    .readFile = windowsReadFile,
    .writeFile = windowsWriteFile,
    .moveFilePointer = windowsMoveFilePointer,
    .closeFile = windowsCloseFile,
    .deleteFile = windowsDeleteFile,
    .renameFile = windowsRenameFile,
    .replaceFile = windowsReplaceFile,
    .setFileDateTime = windowsSetFileDateTime,
    .findFirstFile = windowsFindFirstFile,
    .getFileAttributes = windowsGetFileAttributes,
    .holdFolder = windowsHoldFolder,
    .allocateMemory = windowsAllocateMemory,
    .resizeMemory = windowsResizeMemory,
    .segmentAddress = windowsSegmentAddress,
    .programSegment = windowsProgramSegment,
    .programPath = windowsProgramPath,
    .archiveStart = windowsArchiveStart,
    .commandWord = windowsCommandWord,
    .switchCharacter = windowsSwitchCharacter,
    .refusesName = windowsRefusesName,
    .programName = windowsProgramName,
    .pathSeparator = windowsPathSeparator,
    .terminate = windowsTerminate,
};

}  // namespace

DosServices* startWindowsPlatform() {
    // No "insert the disk" boxes: a drive that is not ready fails the call.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    findOwnFile();
    const bool lineTaken = splitCommandLine(GetCommandLineW());
    // The command line must be split before this, as whether output passes DOS bytes unchanged is
    // read from it.
    configureWindowsConsole(commandLineAsksRaw());
    // Sets up the critical section that file reads, writes, seeks and closes enter, so it must
    // precede any file call.
    installControlHandler();
    arenaMade = new (arenaStorage) MemoryArena;
    programBlock = arenaMade->reset(ARENA_MAX_PARAGRAPHS);
    if (!lineTaken) {
        static constexpr char TOO_LONG[] = "Command line too long.\r\n";
        for (const char c : TOO_LONG) {
            // Iterating the array includes its closing '\0', which is skipped; the console is
            // configured by now.
            if (c != '\0') windowsDisplayChar(nullptr, static_cast<uint8_t>(c));
        }
        // Ends the process with code 1; the table is never returned.
        windowsTerminate(nullptr, 1);
    }
    return &windowsServices;
}

}  // namespace vx
