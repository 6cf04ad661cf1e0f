#include "platform/host_target_folder.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_errors.h"

namespace vx {

namespace {

int heldFolder = -1;
char heldPrefix[HOST_PATH_SIZE];
size_t heldPrefixLength = 0;

uint16_t folderError(int error) {
    switch (error) {
    case ENOTDIR:
    case EEXIST: return DOS_FILE_EXISTS;  // something that is no folder stands in the way
    case ENOSPC:
    case EDQUOT: return DOS_DISK_FULL;
    case ENOENT: return DOS_PATH_NOT_FOUND;
    default: return dosErrorFromErrno(error);
    }
}

// mkdir -p: every missing folder of path, from the top down; 0 or an errno.
int makeFolders(const char* path) {
    char partial[HOST_PATH_SIZE];
    const size_t length = std::strlen(path);
    if (length >= sizeof partial) return ENAMETOOLONG;
    std::memcpy(partial, path, length + 1);
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') continue;
        if (partial[i - 1] == '/') continue;
        const char kept = partial[i];
        partial[i] = '\0';
        if (mkdir(partial, 0777) != 0 && errno != EEXIST) return errno;
        partial[i] = kept;
    }
    return 0;
}

int openFolder(const char* path) {
    int descriptor;
    do {
        descriptor = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// A file put into an append-only folder could be neither renamed into place
// nor removed again. Asked through the file-flags ioctl, which every kernel
// and C library has (statx needs Linux 4.11), on a descriptor that may ask.
bool isAppendOnly(int folder) {
    constexpr unsigned long GET_FLAGS = 0x80086601;  // FS_IOC_GETFLAGS
    constexpr int APPEND_ONLY = 0x20;                // FS_APPEND_FL
    const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return false;
    int flags = 0;
    const bool asked = ioctl(readable, GET_FLAGS, &flags) == 0;
    close(readable);
    return asked && (flags & APPEND_ONLY) != 0;
}

}  // namespace

uint16_t locateHostPath(const char* dosPath, HostLocation& where) {
    if (heldFolder >= 0 && std::strncmp(dosPath, heldPrefix, heldPrefixLength) == 0) {
        // A name inside the held folder, taken as it stands.
        const char* rest = dosPath + heldPrefixLength;
        if (rest[0] == '\0') rest = ".";
        const size_t length = std::strlen(rest);
        if (length >= HOST_PATH_SIZE) return DOS_PATH_NOT_FOUND;
        std::memcpy(where.path, rest, length + 1);
        where.folder = heldFolder;
        return DOS_OK;
    }
    where.folder = AT_FDCWD;
    return toHostPath(dosPath, where.path);
}

DosResult hostHoldFolder(DosServices*, const char* folder, const char* prefix) {
    releaseHeldFolder();
    const size_t prefixLength = std::strlen(prefix);
    if (prefixLength >= sizeof heldPrefix) return {DOS_PATH_NOT_FOUND, 0};
    // On this host the word is a path as the shell gave it.
    const char* path = folder[0] == '\0' ? "." : folder;

    uint16_t outcome = 0;
    int descriptor = openFolder(path);
    if (descriptor < 0 && errno == ENOENT) {
        outcome = FOLDER_CREATED;
        if (const int error = makeFolders(path); error != 0) return {folderError(error), outcome};
        descriptor = openFolder(path);
    }
    if (descriptor < 0) return {folderError(errno), outcome};
    if (faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        close(descriptor);
        return {folderError(error), outcome};
    }
    if (isAppendOnly(descriptor)) {
        close(descriptor);
        return {DOS_ACCESS_DENIED, static_cast<uint16_t>(outcome | FOLDER_APPEND_ONLY)};
    }
    heldFolder = descriptor;
    std::memcpy(heldPrefix, prefix, prefixLength + 1);
    heldPrefixLength = prefixLength;
    return {DOS_OK, outcome};
}

void releaseHeldFolder() {
    if (heldFolder >= 0) close(heldFolder);
    heldFolder = -1;
    heldPrefixLength = 0;
}

}  // namespace vx
