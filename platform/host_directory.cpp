#include "platform/host_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host_errors.h"
#include "platform/host_paths.h"
#include "platform/host_temporary_file.h"
#include "platform/host_write_guard.h"

namespace vx {

DosResult hostDeleteFile(DosServices*, const char* path) {
    char hostPath[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(path, hostPath); error != DOS_OK) return {error, 0};
    if (unlink(hostPath) != 0) return {dosErrorForPath(errno, hostPath), 0};
    forgetPendingTemporaryFile(hostPath);
    return {DOS_OK, 0};
}

DosResult hostReplaceFile(DosServices*, const char* from, const char* to) {
    char hostFrom[HOST_PATH_SIZE];
    char hostTo[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(from, hostFrom); error != DOS_OK) return {error, 0};
    if (const uint16_t error = toHostPath(to, hostTo); error != DOS_OK) return {error, 0};
    // rename(2) would replace a read-only file too; the read-only rule says no.
    if (classifyWriteTarget(hostTo) != WRITE_TARGET_OPEN) return {DOS_ACCESS_DENIED, 0};
    if (rename(hostFrom, hostTo) != 0) {
        const int error = errno;
        // Blame whichever side is missing its folder.
        const uint16_t fromCode = dosErrorForPath(error, hostFrom);
        return {fromCode == DOS_PATH_NOT_FOUND ? fromCode : dosErrorForPath(error, hostTo), 0};
    }
    forgetPendingTemporaryFile(hostFrom);
    return {DOS_OK, 0};
}

DosResult hostFindFirstFile(DosServices*, const char* path, uint16_t attributes) {
    char hostPath[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(path, hostPath); error != DOS_OK) return {error, 0};
    struct stat status;
    if (stat(hostPath, &status) != 0) return {dosErrorForPath(errno, hostPath), 0};
    // Directories are found only when the mask asks for them.
    if (S_ISDIR(status.st_mode) && (attributes & DOS_ATTR_DIRECTORY) == 0) {
        return {DOS_NO_MORE_FILES, 0};
    }
    return {DOS_OK, 0};
}

DosResult hostGetFileAttributes(DosServices*, const char* path) {
    char hostPath[HOST_PATH_SIZE];
    if (const uint16_t error = toHostPath(path, hostPath); error != DOS_OK) return {error, 0};
    struct stat status;
    if (stat(hostPath, &status) != 0) return {dosErrorForPath(errno, hostPath), 0};
    uint16_t bits = 0;
    if (S_ISDIR(status.st_mode)) bits |= DOS_ATTR_DIRECTORY;
    if ((status.st_mode & S_IWUSR) == 0) bits |= DOS_ATTR_READ_ONLY;
    return {DOS_OK, bits};
}

}  // namespace vx
