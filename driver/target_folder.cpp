/*
 * Works out and takes the folder that members are written to. targetFolderOf drops a trailing
 * separator from the prefix, but not from a root or drive. holdTargetFolder passes both forms to
 * dos::holdFolder. On failure it prints one message with the folder and a reason taken from the
 * result, and raises the exit code.
 */
#include "driver/target_folder.h"

#include "console/console_text.h"
#include "console/exit_code.h"
#include "driver/command_line.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

const char* folderFailureReason(DosResult outcome) {
    // The append-only flag is tested before the error code, so it gives the reason whatever that
    // code is.
    if (outcome.value & FOLDER_APPEND_ONLY) {
        return "it is append-only, so no file could be put in place or removed again";
    }
    switch (outcome.error) {
        case DOS_FILE_EXISTS: return "not a folder";
        case DOS_ACCESS_DENIED: return "access denied";
        case DOS_DISK_FULL: return "disk full";
        case DOS_FILE_NOT_FOUND:
        case DOS_PATH_NOT_FOUND: return "not found";
        case DOS_INVALID_DRIVE: return "invalid drive";
        default: return "disk error";
    }
}

}  // namespace

void targetFolderOf(const char* targetPrefix, char* folder) {
    uint16_t length = textLength(targetPrefix);
    for (uint16_t i = 0; i < length; ++i) folder[i] = targetPrefix[i];
    // A root ("\", "/") or a drive ("C:\") keeps its separator.
    if (length > 1 && (folder[length - 1] == '\\' || folder[length - 1] == '/') &&
        folder[length - 2] != ':') {
        // For example, "OUT\" becomes "OUT", while "\" (length 1) and "C:\" keep their separator.
        --length;
    }
    folder[length] = '\0';
}

uint16_t holdTargetFolder(const char* targetPrefix) {
    char folder[TARGET_PREFIX_SIZE];
    targetFolderOf(targetPrefix, folder);
    const DosResult held = dos::holdFolder(folder, targetPrefix);
    if (held.error == DOS_OK) {
        if (held.value & FOLDER_CREATED) {
            writeText("Created folder ");
            writeText(folder);
            writeLine(".");
        }
        return 1;
    }
    const MessageScope message;
    // The created flag picks the wording: with it, making the folder is what failed.
    writeText(held.value & FOLDER_CREATED ? "Cannot create folder " : "Cannot use folder ");
    // An empty prefix gives an empty folder, shown as ".".
    writeText(folder[0] == '\0' ? "." : folder);
    writeText(": ");
    writeText(folderFailureReason(held));
    writeLine(".");
    raiseExitCode(1);
    return 0;
}

}  // namespace vx
