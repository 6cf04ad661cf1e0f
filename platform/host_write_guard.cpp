#include "platform/host_write_guard.h"

#include <sys/stat.h>

namespace vx {

WriteTarget classifyWriteTarget(const char* hostPath) {
    struct stat status;
    if (stat(hostPath, &status) != 0) return WRITE_TARGET_OPEN;
    if (S_ISDIR(status.st_mode)) return WRITE_TARGET_DIRECTORY;
    if ((status.st_mode & S_IWUSR) == 0) return WRITE_TARGET_READ_ONLY;
    return WRITE_TARGET_OPEN;
}

}  // namespace vx
