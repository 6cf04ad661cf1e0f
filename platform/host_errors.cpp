#include "platform/host_errors.h"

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
    default:
        return DOS_GENERAL_FAILURE;
    }
}

uint16_t dosErrorForPath(int error, const char* hostPath) {
    if (error != ENOENT) return dosErrorFromErrno(error);
    const char* lastSlash = std::strrchr(hostPath, '/');
    if (lastSlash == nullptr) return DOS_FILE_NOT_FOUND;  // the current folder exists
    char folder[HOST_PATH_SIZE];
    const size_t length = lastSlash == hostPath ? 1 : static_cast<size_t>(lastSlash - hostPath);
    if (length >= sizeof folder) return DOS_PATH_NOT_FOUND;
    std::memcpy(folder, hostPath, length);
    folder[length] = '\0';
    struct stat status;
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) return DOS_PATH_NOT_FOUND;
    return DOS_FILE_NOT_FOUND;
}

}  // namespace vx
