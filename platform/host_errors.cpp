/*
 * Maps errno values to DOS error codes. For ENOENT it checks whether the path's parent folder
 * exists, so a missing directory reports path-not-found and a missing last name reports
 * file-not-found.
 */
#include "platform/host_errors.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_services.h"
#include "platform/host_paths.h"

namespace vx {

uint16_t dosErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOS_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return DOS_ACCESS_DENIED;
    case ENOSPC:  // also no inode left for a new file
    case EDQUOT:
        return DOS_DISK_FULL;
    default:
        return DOS_GENERAL_FAILURE;
    }
}

uint16_t dosErrorForPath(int error, int folder, const char* path) {
    if (error != ENOENT) return dosErrorFromErrno(error);
    const char* lastSlash = std::strrchr(path, '/');
    if (lastSlash == nullptr) return DOS_FILE_NOT_FOUND;  // the folder is open, so it exists
    char parent[HOST_PATH_SIZE];
    // A slash in first place means the parent is the root, so the copy keeps just "/"; for "a/b"
    // it keeps "a".
    const size_t length = lastSlash == path ? 1 : static_cast<size_t>(lastSlash - path);
    if (length >= sizeof parent) return DOS_PATH_NOT_FOUND;
    std::memcpy(parent, path, length);
    parent[length] = '\0';
    struct stat status;
    // A parent that cannot be statted, or that is not a directory, makes the whole path
    // unreachable.
    if (fstatat(folder, parent, &status, 0) != 0 || !S_ISDIR(status.st_mode)) return DOS_PATH_NOT_FOUND;
    return DOS_FILE_NOT_FOUND;
}

}  // namespace vx
