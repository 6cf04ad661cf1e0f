// The exclusive create of a temporary file beside an output file, the one
// pending temporary file, and the console's Ctrl-C and close, which remove
// it and end the program as the matching signal would on Linux.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/dos_services.h"
#include "platform/temporary_name.h"

namespace vx {

// Exit codes as the signal would give them on Linux: SIGINT for Ctrl-C and
// Ctrl-Break, SIGHUP for the console closed, SIGTERM for log-off and
// shut-down.
inline constexpr uint8_t EXIT_INTERRUPTED = 130;
inline constexpr uint8_t EXIT_HUNG_UP = 129;
inline constexpr uint8_t EXIT_TERMINATED = 143;

// path holds a DOS directory prefix (empty, or ending in a backslash or a
// colon); on success it holds the new file's DOS path. The file becomes the
// pending temporary file.
DosResult windowsCreateUniqueFile(DosServices* self, char* path, uint16_t size);

// The pending temporary file is no longer ours to remove (deleted, or moved
// into place) when path names it.
void forgetPendingTemporaryFile(const wchar_t* path);

// Held around every call on an open file and while the pending file is
// moved into place: a Ctrl-C waits for it, so it never closes a handle under
// a call nor deletes a file that is being moved.
class PendingFileGuard {
public:
    PendingFileGuard();
    ~PendingFileGuard();
    PendingFileGuard(const PendingFileGuard&) = delete;
    PendingFileGuard& operator=(const PendingFileGuard&) = delete;
};

// The handle is being closed (under the guard): a Ctrl-C must not close it
// again.
void forgetPendingHandle(HANDLE file);

// Hooks the console's control events.
void installControlHandler();

}  // namespace vx
