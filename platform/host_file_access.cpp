/*
 * Implements the DOS file services on host descriptors, with the descriptor itself serving as the
 * handle. Opens resolve the path with locateHostPath and check the write guard for writing modes.
 * They then register the descriptor through handleResult so closeOpenedFiles can reach it, and
 * close unregisters it. Reads and writes loop because the host may move fewer bytes per call, and
 * errno values become DOS codes.
 */
#include "platform/host_file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/host_date_time.h"
#include "platform/host_errors.h"
#include "platform/host_open_files.h"
#include "platform/host_paths.h"
#include "platform/host_target_folder.h"
#include "platform/host_write_guard.h"

namespace vx {

int openRetrying(int folder, const char* path, int flags, unsigned mode) {
    int descriptor;
    do {
        // O_CLOEXEC keeps the descriptor out of any program executed later, and O_NOCTTY stops an
        // opened terminal device from becoming the controlling terminal.
        descriptor = openat(folder, path, flags | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

DosResult handleResult(int descriptor) {
    // 0xFFFF is the core's "refused"; no handle may look like it.
    if (descriptor >= 0xFFFF) {
        close(descriptor);
        return {DOS_TOO_MANY_OPEN_FILES, 0};
    }
    noteOpenedFile(descriptor);
    return {DOS_OK, static_cast<uint16_t>(descriptor)};
}

DosResult hostOpenFile(DosServices*, const char* path, uint8_t accessMode) {
    HostLocation where;
    if (const uint16_t error = locateHostPath(path, where); error != DOS_OK) return {error, 0};

    int flags;
    switch (accessMode) {
    case DOS_OPEN_READ: flags = O_RDONLY; break;
    case DOS_OPEN_WRITE: flags = O_WRONLY; break;
    case DOS_OPEN_READ_WRITE: flags = O_RDWR; break;
    default: return {DOS_INVALID_FUNCTION, 0};
    }

    // The read-only rule holds for opening too.
    if (accessMode != DOS_OPEN_READ) {
        // A missing file passes this check and then fails in openat with file-not-found, since no
        // O_CREAT is given.
        const WriteTarget target = classifyWriteTarget(where.folder, where.path);
        if (target == WRITE_TARGET_DIRECTORY || target == WRITE_TARGET_READ_ONLY) {
            return {DOS_ACCESS_DENIED, 0};
        }
    }

    const int descriptor = openRetrying(where.folder, where.path, flags);
    if (descriptor < 0) return {dosErrorForPath(errno, where.folder, where.path), 0};

    struct stat status;
    // openat succeeds on a directory opened for reading, so this check after opening is what
    // refuses read opens of a directory.
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(descriptor);
        return {DOS_ACCESS_DENIED, 0};
    }
    return handleResult(descriptor);
}

DosResult hostReadFile(DosServices*, uint16_t handle, uint8_t* buffer, uint16_t count) {
    // A pipe may hand over less than asked: go on until the count or the end.
    uint16_t done = 0;
    while (done < count) {
        // count - done never exceeds 65535, so each request fits the uint16_t range and so does
        // the running sum in done.
        const ssize_t got = read(handle, buffer + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {dosErrorFromErrno(errno), 0};
        }
        // End of file stops the loop, and a result below count is how callers see that the end was
        // reached.
        if (got == 0) break;
        done = static_cast<uint16_t>(done + got);
    }
    return {DOS_OK, done};
}

DosResult hostWriteFile(DosServices*, uint16_t handle, const uint8_t* buffer, uint16_t count) {
    uint16_t done = 0;
    while (done < count) {
        const ssize_t put = write(handle, buffer + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // A full disk, or a file-size limit reached, is a short write,
            // which the caller reports itself.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            return {dosErrorFromErrno(errno), 0};
        }
        if (put == 0) break;
        done = static_cast<uint16_t>(done + put);
    }
    // A short count with DOS_OK is the only sign of a full disk: asking for 100 bytes with room
    // for 40 returns {DOS_OK, 40}.
    return {DOS_OK, done};
}

DosPosition hostMoveFilePointer(DosServices*, uint16_t handle, int32_t distance, uint8_t method) {
    off_t offset;
    int whence;
    switch (method) {
    case DOS_SEEK_START:
        // From the start the distance is an unsigned 32-bit position.
        offset = static_cast<off_t>(static_cast<uint32_t>(distance));
        whence = SEEK_SET;
        break;
    case DOS_SEEK_CURRENT: offset = distance; whence = SEEK_CUR; break;
    case DOS_SEEK_END: offset = distance; whence = SEEK_END; break;
    default: return {DOS_INVALID_FUNCTION, 0};
    }
    const off_t position = lseek(handle, offset, whence);
    if (position < 0) return {dosErrorFromErrno(errno), 0};
    // A position past what 32 bits can hold is reported as a failure, although lseek has already
    // moved the pointer.
    if (position > static_cast<off_t>(UINT32_MAX)) return {DOS_GENERAL_FAILURE, 0};
    return {DOS_OK, static_cast<uint32_t>(position)};
}

DosResult hostCloseFile(DosServices*, uint16_t handle) {
    // The note is dropped before closing, so even a failed close leaves nothing for
    // closeOpenedFiles to close later.
    noteClosedFile(handle);
    // After EINTR the descriptor is gone on Linux; closing again could hit
    // another file.
    if (close(handle) != 0 && errno != EINTR) return {dosErrorFromErrno(errno), 0};
    return {DOS_OK, 0};
}

DosResult hostSetFileDateTime(DosServices*, uint16_t handle, uint16_t date, uint16_t time) {
    time_t stamp;
    if (!hostTimeFromDos(date, time, &stamp)) return {DOS_GENERAL_FAILURE, 0};
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    if (futimens(handle, times) != 0) return {dosErrorFromErrno(errno), 0};
    return {DOS_OK, 0};
}

}  // namespace vx
