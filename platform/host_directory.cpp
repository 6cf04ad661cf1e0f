#include "platform/host_directory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_errors.h"
#include "platform/host_paths.h"
#include "platform/host_temporary_file.h"
#include "platform/host_write_guard.h"

namespace vx {

namespace {

// Both paths in host form, or the DOS error of the first that has none.
uint16_t toHostPaths(const char* from, const char* to, char (&hostFrom)[HOST_PATH_SIZE],
                     char (&hostTo)[HOST_PATH_SIZE]) {
    if (const uint16_t error = toHostPath(from, hostFrom); error != DOS_OK) return error;
    return toHostPath(to, hostTo);
}

// A failed rename's code: blame whichever side is missing its folder.
uint16_t renameError(int error, const char* hostFrom, const char* hostTo) {
    const uint16_t fromCode = dosErrorForPath(error, hostFrom);
    return fromCode == DOS_PATH_NOT_FOUND ? fromCode : dosErrorForPath(error, hostTo);
}

// A new name without replacing anything: where the file system cannot say
// "no replace" itself, a second link under the new name (which fails on an
// existing one) and the old name removed.
int renameWithoutReplacing(const char* hostFrom, const char* hostTo) {
    if (renameat2(AT_FDCWD, hostFrom, AT_FDCWD, hostTo, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(hostFrom, hostTo) != 0) return -1;
    unlink(hostFrom);
    return 0;
}

}  // namespace

DosResult hostDeleteFile(DosServices*, const char* path) {
    char hostPath[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(path, hostPath); error != DOS_OK) return {error, 0};
    if (unlink(hostPath) != 0) return {dosErrorForPath(errno, hostPath), 0};
    forgetPendingTemporaryFile(hostPath);
    return {DOS_OK, 0};
}

DosResult hostRenameFile(DosServices*, const char* from, const char* to) {
    char hostFrom[HOST_PATH_SIZE];
    char hostTo[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPaths(from, to, hostFrom, hostTo); error != DOS_OK) {
        return {error, 0};
    }
    if (renameWithoutReplacing(hostFrom, hostTo) != 0) {
        if (errno == EEXIST) return {DOS_FILE_EXISTS, 0};
        return {renameError(errno, hostFrom, hostTo), 0};
    }
    forgetPendingTemporaryFile(hostFrom);
    return {DOS_OK, 0};
}

DosResult hostReplaceFile(DosServices*, const char* from, const char* to) {
    char hostFrom[HOST_PATH_SIZE];
    char hostTo[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPaths(from, to, hostFrom, hostTo); error != DOS_OK) {
        return {error, 0};
    }
    struct stat old;
    if (lstat(hostTo, &old) == 0) {
        // rename(2) would replace a read-only file too; the read-only rule says no.
        const WriteTarget target = classifyEntry(hostTo, old);
        if (target == WRITE_TARGET_READ_ONLY || target == WRITE_TARGET_DIRECTORY) {
            return {DOS_ACCESS_DENIED, 0};
        }
        // The archive keeps no permission bits: the new file takes the old
        // one's, less set-user, set-group and sticky, which new contents
        // must not inherit.
        if (S_ISREG(old.st_mode)) chmod(hostFrom, old.st_mode & 0777);
    }
    if (rename(hostFrom, hostTo) != 0) return {renameError(errno, hostFrom, hostTo), 0};
    forgetPendingTemporaryFile(hostFrom);
    return {DOS_OK, 0};
}

DosResult hostFindFirstFile(DosServices*, const char* path, uint16_t attributes) {
    char hostPath[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(path, hostPath); error != DOS_OK) return {error, 0};
    // A link is an entry of its own, also when it leads nowhere.
    struct stat status;
    if (lstat(hostPath, &status) != 0) return {dosErrorForPath(errno, hostPath), 0};
    // Directories are found only when the mask asks for them.
    if (S_ISDIR(status.st_mode) && (attributes & DOS_ATTR_DIRECTORY) == 0) {
        return {DOS_NO_MORE_FILES, 0};
    }
    return {DOS_OK, 0};
}

DosResult hostGetFileAttributes(DosServices*, const char* path) {
    char hostPath[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(path, hostPath); error != DOS_OK) return {error, 0};
    struct stat entry;
    if (lstat(hostPath, &entry) != 0) return {dosErrorForPath(errno, hostPath), 0};
    switch (classifyEntry(hostPath, entry)) {
    case WRITE_TARGET_DIRECTORY: return {DOS_OK, DOS_ATTR_DIRECTORY};
    case WRITE_TARGET_READ_ONLY: return {DOS_OK, DOS_ATTR_READ_ONLY};
    case WRITE_TARGET_MISSING:
    case WRITE_TARGET_OPEN: break;
    }
    return {DOS_OK, 0};
}

}  // namespace vx
