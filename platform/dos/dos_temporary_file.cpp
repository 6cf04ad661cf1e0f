/*
 * Creates temporary files under random names beside an output file and tracks at most one pending
 * file, which removePendingTemporaryFile can close and delete. dosCreateUniqueFile builds each
 * name with writeTemporaryName, tries the exclusive create, and on success records the path and
 * handle as the pending file. noteClosedHandle and forgetPendingTemporaryFile then narrow what
 * that removal touches, as the caller closes the file or renames it into place.
 */
#include "platform/dos/dos_temporary_file.h"

#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_registers.h"

namespace vx {

namespace {

constexpr uint16_t CREATE = 0x3C00;
constexpr uint16_t CREATE_NEW = 0x5B00;
constexpr uint16_t GET_TIME = 0x2C00;
constexpr uint16_t GET_ATTRIBUTES = 0x4300;
constexpr uint16_t CLOSE = 0x3E00;
constexpr uint16_t DELETE = 0x4100;
// Handle value meaning the pending file has no open handle left to close.
constexpr uint16_t NO_HANDLE = 0xFFFF;
constexpr int MAX_NAME_TRIES = 100;
// pendingPath must hold any path the create accepts; the length check in dosCreateUniqueFile
// compares against this as well as the caller's size.
constexpr uint16_t PATH_ROOM = UNIQUE_PATH_SIZE;

// State of the one pending file: its path, its open handle or NO_HANDLE, and whether removal still
// owns it; a later successful create overwrites all three.
char pendingPath[PATH_ROOM];
uint16_t pendingHandle = NO_HANDLE;
bool pendingActive = false;
// 0 marks the generator as unseeded; xorshift never turns a nonzero state into 0, so the clock is
// read only on the first call, unless the seed itself comes out 0.
uint32_t randomState = 0;

// xorshift32, seeded from the clock on first use; a clash costs a try only.
uint32_t nextRandom() {
    if (randomState == 0) {
        const DosRegisters time = dosCall(GET_TIME);
        randomState = (time.ecx << 16) ^ (time.edx & 0xFFFF) ^ 0x9E3779B9u;
    }
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

bool isFolderPrefix(const char* path, uint16_t length) {
    // Empty means the current folder; otherwise the prefix must end in a separator or a drive
    // colon, so the name is appended after a folder and not glued onto a folder's own name.
    if (length == 0) return true;
    const char last = path[length - 1];
    return last == '\\' || last == ':' || last == '/';
}

// DOS 2 has no create-new: a create where nothing stands, which is as good
// on a system that runs one program at a time.
DosRegisters createWhereNothingStands(const char* path) {
    // A successful attribute read means something already stands under this name.
    DosRegisters probe = dosCall(GET_ATTRIBUTES, registersPointingAt(path));
    if (dosErrorOf(probe) == DOS_OK) {
        // Carry set with error 80 shapes the answer like a create that met an existing file, so
        // the caller's loop moves on to the next name.
        probe.flags |= CARRY_FLAG;
        probe.eax = DOS_FILE_EXISTS;
        return probe;
    }
    DosRegisters create = registersPointingAt(path);
    return dosCall(CREATE, create);
}

}  // namespace

void writeTemporaryName(char* name) {
    static const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint32_t bits = nextRandom();
    name[0] = TEMPORARY_MARK;
    name[1] = 'V';
    name[2] = 'X';
    // Positions 3 to 7 take base-36 digits of bits, lowest first: bits 100 gives 'S' (100 mod 36
    // is 28), then '2' (100 / 36), then three '0'.
    for (uint16_t i = 3; i < TEMPORARY_NAME_LENGTH; ++i) {
        name[i] = DIGITS[bits % 36];
        bits /= 36;
    }
    name[TEMPORARY_NAME_LENGTH] = '\0';
}

DosResult dosCreateUniqueFile(DosServices*, char* path, uint16_t size) {
    uint16_t prefixLength = 0;
    while (prefixLength < size && path[prefixLength] != '\0') ++prefixLength;
    // No NUL inside size means the buffer holds no terminated prefix.
    if (prefixLength == size || !isFolderPrefix(path, prefixLength)) return {DOS_PATH_NOT_FOUND, 0};
    // Room for the name and its NUL is needed in both buffers: a prefix "C:\OUT\" of 7 characters
    // needs 7 + 8 + 1 = 16 bytes.
    if (prefixLength + TEMPORARY_NAME_LENGTH + 1 > size ||
        prefixLength + TEMPORARY_NAME_LENGTH + 1 > PATH_ROOM) {
        return {DOS_PATH_NOT_FOUND, 0};
    }
    if (hasWildcard(path)) return {DOS_PATH_NOT_FOUND, 0};

    // Only a clash (80) moves on to a fresh name; after 100 clashes the call gives up with 80.
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        writeTemporaryName(path + prefixLength);
        DosRegisters create = registersPointingAt(path);
        create = dosCall(CREATE_NEW, create);
        uint16_t error = dosErrorOf(create);
        // Error 1 from 5Bh means a DOS without create-new, so the probe-then-create path takes
        // over.
        if (error == DOS_INVALID_FUNCTION) {
            create = createWhereNothingStands(path);
            error = dosErrorOf(create);
        }
        if (error == DOS_FILE_EXISTS) continue;
        if (error != DOS_OK) {
            // The prefix is restored, so on failure the buffer never names a file that was not
            // created.
            path[prefixLength] = '\0';
            return {error, 0};
        }
        copyText(pendingPath, PATH_ROOM, path);
        // The handle comes back in the low 16 bits of eax.
        pendingHandle = static_cast<uint16_t>(create.eax);
        pendingActive = true;
        return {DOS_OK, pendingHandle};
    }
    path[prefixLength] = '\0';
    return {DOS_FILE_EXISTS, 0};
}

void noteClosedHandle(uint16_t handle) {
    // Once the caller has closed the handle, removal must not close that number again, since DOS
    // may have given it to another file by then.
    if (pendingActive && handle == pendingHandle) pendingHandle = NO_HANDLE;
}

void forgetPendingTemporaryFile(const char* path) {
    if (pendingActive && sameText(pendingPath, path)) {
        pendingActive = false;
        pendingHandle = NO_HANDLE;
    }
}

void removePendingTemporaryFile() {
    if (!pendingActive) return;
    // Cleared first, so a call that arrives while this one runs returns at once.
    pendingActive = false;
    // A file still open is not deleted: without SHARE that can leave the
    // disk damaged, with SHARE DOS refuses.
    if (pendingHandle != NO_HANDLE) {
        DosRegisters close{};
        close.ebx = pendingHandle;
        dosCall(CLOSE, close);
        pendingHandle = NO_HANDLE;
    }
    dosCall(DELETE, registersPointingAt(pendingPath));
}

}  // namespace vx
