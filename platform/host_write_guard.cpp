#include "platform/host_write_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vx {

WriteTarget classifyEntry(int folder, const char* path, const struct stat& entry) {
    if (S_ISLNK(entry.st_mode)) return WRITE_TARGET_OPEN;
    if (S_ISDIR(entry.st_mode)) return WRITE_TARGET_DIRECTORY;
    if ((entry.st_mode & S_IWUSR) == 0) return WRITE_TARGET_READ_ONLY;
    // The owner bit says nothing of another user's file: the host decides
    // with the rights of whoever runs the program.
    if (faccessat(folder, path, W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS)) {
        return WRITE_TARGET_READ_ONLY;
    }
    return WRITE_TARGET_OPEN;
}

WriteTarget classifyWriteTarget(int folder, const char* path) {
    struct stat entry;
    if (fstatat(folder, path, &entry, AT_SYMLINK_NOFOLLOW) != 0) return WRITE_TARGET_MISSING;
    return classifyEntry(folder, path, entry);
}

}  // namespace vx
