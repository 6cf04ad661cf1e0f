// Call sites of the core: one inline function per DOS service, each going
// through the table in force.
#pragma once

#include "platform/dos_services.h"

namespace vx::dos {

// Each wrapper passes activeDos as self so a wrapping table, such as the fault injector, finds its
// own context; activeDos must be installed before any of these runs, since none checks it.
inline void displayChar(uint8_t character) { activeDos->displayChar(activeDos, character); }
inline void writeConsole(ConsoleStream stream, const uint8_t* bytes, uint16_t count) {
    activeDos->writeConsole(activeDos, stream, bytes, count);
}
inline ConsoleTraits consoleTraits() { return activeDos->consoleTraits(activeDos); }
inline uint16_t readKey() { return activeDos->readKey(activeDos); }

inline DosResult openFile(const char* path, uint8_t accessMode) {
    return activeDos->openFile(activeDos, path, accessMode);
}
// path is input and output: the folder prefix goes in, and the created file's full path comes back
// in the same buffer of size bytes.
inline DosResult createUniqueFile(char* path, uint16_t size) {
    return activeDos->createUniqueFile(activeDos, path, size);
}
inline DosResult readFile(uint16_t handle, uint8_t* buffer, uint16_t count) {
    return activeDos->readFile(activeDos, handle, buffer, count);
}
inline DosResult writeFile(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    return activeDos->writeFile(activeDos, handle, buffer, count);
}
// method takes a DosSeekMethod value; the answer carries a 32-bit position beside its error, which
// a DosResult could not hold.
inline DosPosition moveFilePointer(uint16_t handle, int32_t distance, uint8_t method) {
    return activeDos->moveFilePointer(activeDos, handle, distance, method);
}
inline DosResult closeFile(uint16_t handle) { return activeDos->closeFile(activeDos, handle); }
inline DosResult deleteFile(const char* path) { return activeDos->deleteFile(activeDos, path); }
// Fails with DOS_FILE_EXISTS when the target exists; putting a file over an existing one goes
// through replaceFile.
inline DosResult renameFile(const char* from, const char* to) {
    return activeDos->renameFile(activeDos, from, to);
}
inline DosResult replaceFile(const char* from, const char* to) {
    return activeDos->replaceFile(activeDos, from, to);
}
inline DosResult setFileDateTime(uint16_t handle, uint16_t date, uint16_t time) {
    return activeDos->setFileDateTime(activeDos, handle, date, time);
}
inline DosResult findFirstFile(const char* path, uint16_t attributes) {
    return activeDos->findFirstFile(activeDos, path, attributes);
}
inline DosResult getFileAttributes(const char* path) {
    return activeDos->getFileAttributes(activeDos, path);
}
// Called once before the first member; later paths that begin with prefix rely on the folder held
// here.
inline DosResult holdFolder(const char* folder, const char* prefix) {
    return activeDos->holdFolder(activeDos, folder, prefix);
}
// On failure with 8, value holds the largest free block in paragraphs.
inline DosResult allocateMemory(uint16_t paragraphs) {
    return activeDos->allocateMemory(activeDos, paragraphs);
}
inline DosResult resizeMemory(uint16_t segment, uint16_t paragraphs) {
    return activeDos->resizeMemory(activeDos, segment, paragraphs);
}
// Only meaningful for segments the host hands out, such as blocks from allocateMemory.
inline uint8_t* segmentAddress(uint16_t segment) {
    return activeDos->segmentAddress(activeDos, segment);
}
inline uint16_t programSegment() { return activeDos->programSegment(activeDos); }
inline DosResult programPath(char* buffer, uint16_t size) {
    return activeDos->programPath(activeDos, buffer, size);
}
inline DosPosition archiveStart() { return activeDos->archiveStart(activeDos); }
// Indexes from 0; nullptr after the last word ends a caller's loop.
inline const char* commandWord(uint16_t index) { return activeDos->commandWord(activeDos, index); }
inline char switchCharacter() { return activeDos->switchCharacter(activeDos); }
// Nonzero means the member is to be skipped.
inline uint16_t refusesName(const char* name) { return activeDos->refusesName(activeDos, name); }
inline const char* programName() { return activeDos->programName(activeDos); }
inline char pathSeparator() { return activeDos->pathSeparator(activeDos); }

// The table entry is not typed noreturn, so __builtin_unreachable lets this wrapper be; should the
// entry return, behaviour would be undefined.
[[noreturn]] inline void terminate(uint8_t returnCode) {
    activeDos->terminate(activeDos, returnCode);
    __builtin_unreachable();
}

}  // namespace vx::dos
