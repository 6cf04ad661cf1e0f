#include "platform/host_temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/host_errors.h"
#include "platform/host_file_access.h"
#include "platform/host_paths.h"
#include "platform/host_signals.h"

namespace vx {

namespace {

// Read by the signal handler: the place is written only while the flag is
// clear and the signals are blocked.
HostLocation pending;
volatile sig_atomic_t pendingActive = 0;

constexpr int MAX_NAME_TRIES = 100;

uint64_t randomBits() {
    uint64_t bits;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
        return bits;
    }
    // No entropy to be had yet: the clock, the process and a counter still
    // make clashes rare, and a clash only costs another try.
    static uint64_t counter = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return mixBits(static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                   (static_cast<uint64_t>(getpid()) << 40) ^ ++counter);
}

void writeRandomName(char* name) {
    static constexpr char ALPHANUMERICS[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // 62^8 < 2^48: one draw is enough.
    writeTemporaryName(name, randomBits(), ALPHANUMERICS, sizeof ALPHANUMERICS - 1);
}

}  // namespace

DosResult hostCreateUniqueFile(DosServices*, char* path, uint16_t size) {
    const size_t prefixLength = strnlen(path, size);
    if (prefixLength == size || !isFolderPrefix(path, prefixLength)) {
        return {DOS_PATH_NOT_FOUND, 0};
    }
    if (prefixLength + TEMPORARY_NAME_LENGTH + 1 > size) return {DOS_PATH_NOT_FOUND, 0};

    char dosPath[HOST_PATH_SIZE];
    if (prefixLength + TEMPORARY_NAME_LENGTH + 1 > sizeof dosPath) return {DOS_PATH_NOT_FOUND, 0};
    std::memcpy(dosPath, path, prefixLength);

    // No signal may come between the create and the note of the path.
    SignalBlock block;
    pendingActive = 0;
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        writeRandomName(dosPath + prefixLength);
        if (const uint16_t error = locateHostPath(dosPath, pending); error != DOS_OK) {
            return {error, 0};
        }
        const int descriptor =
            openRetrying(pending.folder, pending.path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return {dosErrorForPath(errno, pending.folder, pending.path), 0};
        }
        const DosResult result = handleResult(descriptor);
        if (result.error != DOS_OK) {
            unlinkat(pending.folder, pending.path, 0);
            return result;
        }
        pendingActive = 1;
        std::memcpy(path, dosPath, prefixLength + TEMPORARY_NAME_LENGTH + 1);
        return result;
    }
    return {DOS_FILE_EXISTS, 0};
}

void forgetPendingTemporaryFile(const HostLocation& place) {
    if (pendingActive && pending.folder == place.folder && std::strcmp(pending.path, place.path) == 0) {
        pendingActive = 0;
    }
}

void removePendingTemporaryFile() {
    if (pendingActive) {
        unlinkat(pending.folder, pending.path, 0);
        pendingActive = 0;
    }
}

void resetPendingTemporaryFile() { pendingActive = 0; }

}  // namespace vx
