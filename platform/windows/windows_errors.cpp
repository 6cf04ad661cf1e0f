/*
 * Maps Windows error codes onto the DOS codes the core knows, so Win32 calls elsewhere can fail
 * with DOS results; lastError wraps the mapping of GetLastError as a failed call's result, with
 * value 0.
 */
#include "platform/windows/windows_errors.h"

#include <windows.h>

#include "platform/dos_services.h"

namespace vx {

uint16_t dosErrorFromWindows(uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return DOS_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
        return DOS_PATH_NOT_FOUND;
    case ERROR_TOO_MANY_OPEN_FILES: return DOS_TOO_MANY_OPEN_FILES;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return DOS_ACCESS_DENIED;
    case ERROR_INVALID_HANDLE: return DOS_INVALID_HANDLE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return DOS_INSUFFICIENT_MEMORY;
    case ERROR_INVALID_DRIVE: return DOS_INVALID_DRIVE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return DOS_FILE_EXISTS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return DOS_DISK_FULL;
    // Any code not listed, ERROR_FILE_TOO_LARGE among them, becomes DOS_GENERAL_FAILURE.
    default: return DOS_GENERAL_FAILURE;
    }
}

// Wider than the DOS_DISK_FULL cases above: a file grown past its size limit also ends a write
// short.
bool isDiskFull(uint32_t error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
           error == ERROR_FILE_TOO_LARGE;
}

DosResult lastError() { return {dosErrorFromWindows(GetLastError()), 0}; }

}  // namespace vx
