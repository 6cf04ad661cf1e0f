#include "platform/host_write_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vx {

WriteTarget classifyWriteTarget(const char* hostPath) {
    struct stat status;
    if (lstat(hostPath, &status) != 0) return WRITE_TARGET_MISSING;
    if (S_ISLNK(status.st_mode)) return WRITE_TARGET_OPEN;
    if (S_ISDIR(status.st_mode)) return WRITE_TARGET_DIRECTORY;
    if ((status.st_mode & S_IWUSR) == 0) return WRITE_TARGET_READ_ONLY;
    // The owner bit says nothing of another user's file: the host decides
    // with the rights of whoever runs the program.
    if (faccessat(AT_FDCWD, hostPath, W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS)) {
        return WRITE_TARGET_READ_ONLY;
    }
    return WRITE_TARGET_OPEN;
}

}  // namespace vx
