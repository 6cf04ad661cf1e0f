#include "platform/dos/dos_folder.h"

#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_registers.h"

namespace vx {

namespace {

constexpr uint16_t MAKE_FOLDER = 0x3900;
constexpr uint16_t GET_ATTRIBUTES = 0x4300;
constexpr uint16_t FOLDER_PATH_SIZE = 128;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "\", "C:" and "C:\" are there on every drive that is.
bool isRootOrDrive(const char* folder) {
    if (isSeparator(folder[0]) && folder[1] == '\0') return true;
    if (folder[0] == '\0' || folder[1] != ':') return false;
    return folder[2] == '\0' || (isSeparator(folder[2]) && folder[3] == '\0');
}

// DOS_OK for a folder, DOS_FILE_EXISTS for anything else of that name, or
// DOS's error (2 or 3 when nothing is there).
uint16_t probeFolder(const char* path) {
    const DosRegisters probe = dosCall(GET_ATTRIBUTES, registersPointingAt(path));
    if (const uint16_t error = dosErrorOf(probe); error != DOS_OK) return error;
    return (probe.ecx & DOS_ATTR_DIRECTORY) != 0 ? DOS_OK : DOS_FILE_EXISTS;
}

}  // namespace

DosResult dosHoldFolder(DosServices*, const char* folder, const char*) {
    if (folder[0] == '\0' || isRootOrDrive(folder)) return {DOS_OK, 0};
    if (hasWildcard(folder)) return {DOS_PATH_NOT_FOUND, 0};
    const uint16_t found = probeFolder(folder);
    if (found != DOS_FILE_NOT_FOUND && found != DOS_PATH_NOT_FOUND) return {found, 0};

    char partial[FOLDER_PATH_SIZE];
    if (!copyText(partial, FOLDER_PATH_SIZE, folder)) return {DOS_PATH_NOT_FOUND, 0};
    // Each folder of the path from the top down; one that is there already
    // (DOS refuses to make it again) is passed.
    for (uint16_t i = 1;; ++i) {
        const char kept = partial[i];
        if (kept != '\0' && !isSeparator(kept)) continue;
        const bool folderEnds = !isSeparator(partial[i - 1]) && partial[i - 1] != ':';
        if (folderEnds) {
            partial[i] = '\0';
            const uint16_t error = dosErrorOf(dosCall(MAKE_FOLDER, registersPointingAt(partial)));
            if (error != DOS_OK) {
                const uint16_t there = probeFolder(partial);
                if (there != DOS_OK) {
                    return {there == DOS_FILE_EXISTS ? there : error, FOLDER_CREATED};
                }
            }
            partial[i] = kept;
        }
        if (kept == '\0') break;
    }
    return {DOS_OK, FOLDER_CREATED};
}

}  // namespace vx
