/*
 * Builds the service table the core calls through, pointing each entry at the DOS function with
 * that role. It also starts the platform in the order the steps need. The segment values come
 * first, because the later steps read the PSP and convert addresses with them; then come memory,
 * the process state with its command tail and handlers, and finally the console check. The name
 * check and the archive start are answered here without calling DOS.
 */
#include "platform/dos/dos_platform.h"

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_folder.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_registers.h"
#include "platform/dos/dos_rename.h"
#include "platform/dos/dos_temporary_file.h"
#include "platform/dos/far_address.h"

namespace vx {

namespace {

// DOS refuses what it cannot hold when the file is made ("Could not open").
uint16_t dosRefusesName(DosServices*, const char*) { return 0; }

// The stub expands its own archive only.
DosPosition dosArchiveStart(DosServices*) { return {DOS_INVALID_FUNCTION, 0}; }

// A static table: startDosPlatform returns its address, so it lasts for the whole run, and its
// context stays null.
DosServices dosServices = {
    .context = nullptr,
    .displayChar = dosDisplayChar,
    .writeConsole = dosWriteConsole,
    .consoleTraits = dosConsoleTraits,
    .readKey = dosReadKey,
    .openFile = dosOpenFile,
    .createUniqueFile = dosCreateUniqueFile,
    .readFile = dosReadFile,
    .writeFile = dosWriteFile,
    .moveFilePointer = dosMoveFilePointer,
    .closeFile = dosCloseFile,
    .deleteFile = dosDeleteFile,
    .renameFile = dosRenameFile,
    .replaceFile = dosReplaceFile,
    .setFileDateTime = dosSetFileDateTime,
    .findFirstFile = dosFindFirstFile,
    .getFileAttributes = dosGetFileAttributes,
    .holdFolder = dosHoldFolder,
    .allocateMemory = dosAllocateMemory,
    .resizeMemory = dosResizeMemory,
    .segmentAddress = dosSegmentAddress,
    .programSegment = dosProgramSegment,
    .programPath = dosProgramPath,
    .archiveStart = dosArchiveStart,
    .commandWord = dosCommandWord,
    .switchCharacter = dosSwitchCharacter,
    .refusesName = dosRefusesName,
    .programName = dosProgramName,
    .pathSeparator = dosPathSeparator,
    .terminate = dosTerminate,
};

uint16_t codeSegment() {
    uint16_t segment;
    // CS is read directly; setVector later puts it in DS for the handlers that lie in this
    // segment.
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

// The start-up code made DS, ES and SS the data segment.
uint16_t dataSegment() {
    uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

}  // namespace

DosServices* startDosPlatform(uint16_t pspSegment) {
    // Must come first: startDosMemory and startDosProcess use the PSP and data segment values set
    // here.
    setProgramSegments(pspSegment, codeSegment(), dataSegment());
    startDosMemory();
    startDosProcess();
    configureDosConsole();
    return &dosServices;
}

}  // namespace vx
