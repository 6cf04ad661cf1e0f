/*
 * Renames and replaces files with 56h, which does not rename onto a name that already exists. A
 * plain rename reports an existing target as DOS_FILE_EXISTS. A replace first moves the old target
 * to an unused temporary name in its folder, then renames the new file into place, and deletes the
 * old one only after that; if the second rename fails, the old file is moved back. Ctrl-C is held
 * for the whole replace, so it cannot stop the run between the steps, and a Ctrl-C that came
 * meanwhile ends the run afterwards.
 */
#include "platform/dos/dos_rename.h"

#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_registers.h"
#include "platform/dos/dos_temporary_file.h"
#include "platform/dos/far_address.h"

namespace vx {

namespace {

constexpr uint16_t RENAME = 0x5600;
constexpr uint16_t DELETE = 0x4100;
constexpr uint16_t GET_ATTRIBUTES = 0x4300;
// A target that is read-only, a folder or a volume label is never replaced.
constexpr uint16_t REFUSED_TARGET = DOS_ATTR_READ_ONLY | DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME;
constexpr int MAX_NAME_TRIES = 100;
constexpr uint16_t ASIDE_ROOM = UNIQUE_PATH_SIZE;

DosRegisters attributesOf(const char* path) {
    return dosCall(GET_ATTRIBUTES, registersPointingAt(path));
}

// 56h takes the old name in DS:DX and the new name in ES:DI.
uint16_t renameRaw(const char* from, const char* to) {
    DosRegisters registers = registersPointingAt(from);
    const FarAddress target = farAddressOf(to);
    registers.es = target.segment;
    registers.edi = target.offset;
    return dosErrorOf(dosCall(RENAME, registers));
}

// Where the old file waits: a temporary name in the target's folder.
bool findAsideName(const char* to, char (&aside)[ASIDE_ROOM]) {
    uint16_t folderLength = 0;
    uint16_t length = 0;
    for (; to[length] != '\0'; ++length) {
        // folderLength ends just after the last '\', '/' or ':', so C:\A\B.TXT gives 5 and B.TXT
        // gives 0.
        if (to[length] == '\\' || to[length] == '/' || to[length] == ':') folderLength = length + 1;
    }
    // Room is needed for the folder, the temporary name and its NUL.
    if (folderLength + TEMPORARY_NAME_LENGTH + 1 > ASIDE_ROOM) return false;
    for (uint16_t i = 0; i < folderLength; ++i) aside[i] = to[i];
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        writeTemporaryName(aside + folderLength);
        // A name is taken only when DOS says no such file exists; any other answer leads to the
        // next try, up to 100 tries.
        if (dosErrorOf(attributesOf(aside)) == DOS_FILE_NOT_FOUND) return true;
    }
    return false;
}

// The steps of a replace; the old file is deleted only once the new one is in place.
uint16_t replaceInSteps(const char* from, const char* to) {
    const DosRegisters attributes = attributesOf(to);
    const uint16_t error = dosErrorOf(attributes);
    // With no target in the way, a plain rename does it.
    if (error == DOS_FILE_NOT_FOUND) return renameRaw(from, to);
    if (error != DOS_OK) return error;
    if (attributes.ecx & REFUSED_TARGET) return DOS_ACCESS_DENIED;

    char aside[ASIDE_ROOM];
    if (!findAsideName(to, aside)) return DOS_ACCESS_DENIED;
    if (const uint16_t moved = renameRaw(to, aside); moved != DOS_OK) return moved;
    if (const uint16_t placed = renameRaw(from, to); placed != DOS_OK) {
        // Puts the old file back; the error of this step is dropped and the failed placement is
        // reported.
        renameRaw(aside, to);
        return placed;
    }
    // A failed delete leaves the old file under the temporary name, but the replace still counts
    // as done.
    dosCall(DELETE, registersPointingAt(aside));
    return DOS_OK;
}

}  // namespace

DosResult dosRenameFile(DosServices*, const char* from, const char* to) {
    if (hasWildcard(from) || hasWildcard(to)) return {DOS_PATH_NOT_FOUND, 0};
    uint16_t error = renameRaw(from, to);
    // 56h answers access denied for several causes; only when the target exists is that turned
    // into DOS_FILE_EXISTS.
    if (error == DOS_ACCESS_DENIED && dosErrorOf(attributesOf(to)) == DOS_OK) {
        error = DOS_FILE_EXISTS;
    }
    if (error == DOS_OK) forgetPendingTemporaryFile(from);
    return {error, 0};
}

DosResult dosReplaceFile(DosServices*, const char* from, const char* to) {
    if (hasWildcard(from) || hasWildcard(to)) return {DOS_PATH_NOT_FOUND, 0};
    breakHeld = 1;
    const uint16_t error = replaceInSteps(from, to);
    if (error == DOS_OK) forgetPendingTemporaryFile(from);
    breakHeld = 0;
    // A Ctrl-C that came during the steps is acted on only now, after breakHeld is cleared.
    if (breakPending) endRunOnBreak();
    return {error, 0};
}

}  // namespace vx
