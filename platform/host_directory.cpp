#include "platform/host_directory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_errors.h"
#include "platform/host_file_access.h"
#include "platform/host_target_folder.h"
#include "platform/host_temporary_file.h"
#include "platform/host_write_guard.h"

namespace vx {

namespace {

// Both paths located, or the DOS error of the first that cannot be.
uint16_t locateBoth(const char* from, const char* to, HostLocation& hostFrom, HostLocation& hostTo) {
    if (const uint16_t error = locateHostPath(from, hostFrom); error != DOS_OK) return error;
    return locateHostPath(to, hostTo);
}

// A failed rename's code: blame whichever side is missing its folder.
uint16_t renameError(int error, const HostLocation& from, const HostLocation& to) {
    const uint16_t fromCode = dosErrorForPath(error, from.folder, from.path);
    return fromCode == DOS_PATH_NOT_FOUND ? fromCode : dosErrorForPath(error, to.folder, to.path);
}

// A new name without replacing anything: where the file system cannot say
// "no replace" itself, a second link under the new name (which fails on an
// existing one) and the old name removed.
int renameWithoutReplacing(const HostLocation& from, const HostLocation& to) {
    // The system call itself: not every C library has a wrapper for it.
    constexpr unsigned NO_REPLACE = 1;  // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, from.folder, from.path, to.folder, to.path, NO_REPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (linkat(from.folder, from.path, to.folder, to.path, 0) != 0) return -1;
    unlinkat(from.folder, from.path, 0);
    return 0;
}

// The new file takes what it may of the old one: its permission bits (less
// set-user, set-group and sticky, which new contents must not inherit), and
// its owner and group where this process may give them (root may; others
// may at most keep a group they belong to).
void takeOverFileOwnership(const HostLocation& file, const struct stat& old) {
    // Through a descriptor, so that nothing put under the name meanwhile is changed.
    const int descriptor = openRetrying(file.folder, file.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return;
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: a change of owner clears permission bits.
    fchmod(descriptor, old.st_mode & 0777);
    close(descriptor);
}

}  // namespace

DosResult hostDeleteFile(DosServices*, const char* path) {
    HostLocation where;
    if (const uint16_t error = locateHostPath(path, where); error != DOS_OK) return {error, 0};
    if (unlinkat(where.folder, where.path, 0) != 0) {
        return {dosErrorForPath(errno, where.folder, where.path), 0};
    }
    forgetPendingTemporaryFile(where);
    return {DOS_OK, 0};
}

DosResult hostRenameFile(DosServices*, const char* from, const char* to) {
    HostLocation hostFrom;
    HostLocation hostTo;
    if (const uint16_t error = locateBoth(from, to, hostFrom, hostTo); error != DOS_OK) {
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
    HostLocation hostFrom;
    HostLocation hostTo;
    if (const uint16_t error = locateBoth(from, to, hostFrom, hostTo); error != DOS_OK) {
        return {error, 0};
    }
    struct stat old;
    if (fstatat(hostTo.folder, hostTo.path, &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // rename(2) would replace a read-only file too; the read-only rule says no.
        const WriteTarget target = classifyEntry(hostTo.folder, hostTo.path, old);
        if (target == WRITE_TARGET_READ_ONLY || target == WRITE_TARGET_DIRECTORY) {
            return {DOS_ACCESS_DENIED, 0};
        }
        if (S_ISREG(old.st_mode)) takeOverFileOwnership(hostFrom, old);
    }
    if (renameat(hostFrom.folder, hostFrom.path, hostTo.folder, hostTo.path) != 0) {
        return {renameError(errno, hostFrom, hostTo), 0};
    }
    forgetPendingTemporaryFile(hostFrom);
    return {DOS_OK, 0};
}

DosResult hostFindFirstFile(DosServices*, const char* path, uint16_t attributes) {
    HostLocation where;
    if (const uint16_t error = locateHostPath(path, where); error != DOS_OK) return {error, 0};
    // A link is an entry of its own, also when it leads nowhere.
    struct stat status;
    if (fstatat(where.folder, where.path, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return {dosErrorForPath(errno, where.folder, where.path), 0};
    }
    // Directories are found only when the mask asks for them.
    if (S_ISDIR(status.st_mode) && (attributes & DOS_ATTR_DIRECTORY) == 0) {
        return {DOS_NO_MORE_FILES, 0};
    }
    return {DOS_OK, 0};
}

DosResult hostGetFileAttributes(DosServices*, const char* path) {
    HostLocation where;
    if (const uint16_t error = locateHostPath(path, where); error != DOS_OK) return {error, 0};
    struct stat entry;
    if (fstatat(where.folder, where.path, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return {dosErrorForPath(errno, where.folder, where.path), 0};
    }
    switch (classifyEntry(where.folder, where.path, entry)) {
    case WRITE_TARGET_DIRECTORY: return {DOS_OK, DOS_ATTR_DIRECTORY};
    case WRITE_TARGET_READ_ONLY: return {DOS_OK, DOS_ATTR_READ_ONLY};
    case WRITE_TARGET_MISSING:
    case WRITE_TARGET_OPEN: break;
    }
    return {DOS_OK, 0};
}

}  // namespace vx
