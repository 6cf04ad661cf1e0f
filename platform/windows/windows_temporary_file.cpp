#include "platform/windows/windows_temporary_file.h"

#include <windows.h>

#include "platform/windows/windows_console.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_paths.h"

namespace vx {

namespace {

constexpr int MAX_NAME_TRIES = 100;

// The control handler runs on a thread of its own: the pending path and its
// changes are guarded.
CRITICAL_SECTION guard;
wchar_t pendingPath[WIDE_PATH_SIZE];
bool pendingActive = false;
// Still open while the program writes it.
HANDLE pendingHandle = nullptr;

// Not secret, only unlikely to clash; a clash costs another try, since the
// create is exclusive.
uint64_t randomBits() {
    static uint64_t counter = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return mixBits(static_cast<uint64_t>(now.QuadPart) ^
                   (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^ ++counter);
}

void writeRandomName(char* name) {
    // Upper case only: Windows names ignore case.
    static constexpr char ALPHANUMERICS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // 36^8 < 2^42: one draw is enough.
    writeTemporaryName(name, randomBits(), ALPHANUMERICS, sizeof ALPHANUMERICS - 1);
}

bool samePath(const wchar_t* a, const wchar_t* b) {
    while (*a != L'\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

BOOL WINAPI onControlEvent(DWORD event) {
    uint8_t code;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: code = EXIT_INTERRUPTED; break;
    case CTRL_CLOSE_EVENT: code = EXIT_HUNG_UP; break;
    default: code = EXIT_TERMINATED; break;
    }
    // Waits while a file is being moved into place; never leaves the guard,
    // so the program does nothing more with its files.
    EnterCriticalSection(&guard);
    // Closed first, so the file goes now: a file deleted while open would go
    // only when the process's handles close, which Wine does after the
    // process has ended.
    if (pendingActive) {
        if (pendingHandle != nullptr) CloseHandle(pendingHandle);
        DeleteFileW(pendingPath);
    }
    pendingActive = false;
    endConsoleLine();
    ExitProcess(code);
    return TRUE;
}

}  // namespace

DosResult windowsCreateUniqueFile(DosServices*, char* path, uint16_t size) {
    size_t prefixLength = 0;
    while (prefixLength < size && path[prefixLength] != '\0') ++prefixLength;
    if (prefixLength == size || !isFolderPrefix(path, prefixLength)) {
        return {DOS_PATH_NOT_FOUND, 0};
    }
    if (prefixLength + TEMPORARY_NAME_LENGTH + 1 > size) return {DOS_PATH_NOT_FOUND, 0};

    char dosPath[WIDE_PATH_SIZE];
    if (prefixLength + TEMPORARY_NAME_LENGTH + 1 > sizeof dosPath) return {DOS_PATH_NOT_FOUND, 0};
    for (size_t i = 0; i < prefixLength; ++i) dosPath[i] = path[i];

    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        writeRandomName(dosPath + prefixLength);
        wchar_t name[WIDE_PATH_SIZE];
        if (!widenDosText(dosPath, name, WIDE_PATH_SIZE)) return {DOS_PATH_NOT_FOUND, 0};
        EnterCriticalSection(&guard);
        const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            LeaveCriticalSection(&guard);
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return {dosErrorFromWindows(error), 0};
        }
        const DosResult result = keepHandle(file);
        if (result.error != DOS_OK) {
            DeleteFileW(name);
        } else {
            for (size_t i = 0; i < WIDE_PATH_SIZE; ++i) {
                pendingPath[i] = name[i];
                if (name[i] == L'\0') break;
            }
            pendingActive = true;
            pendingHandle = file;
            for (size_t i = 0; i <= prefixLength + TEMPORARY_NAME_LENGTH; ++i) path[i] = dosPath[i];
        }
        LeaveCriticalSection(&guard);
        return result;
    }
    return {DOS_FILE_EXISTS, 0};
}

void forgetPendingTemporaryFile(const wchar_t* path) {
    EnterCriticalSection(&guard);
    if (pendingActive && samePath(pendingPath, path)) pendingActive = false;
    LeaveCriticalSection(&guard);
}

void forgetPendingHandle(HANDLE file) {
    if (file == pendingHandle) pendingHandle = nullptr;
}

PendingFileGuard::PendingFileGuard() { EnterCriticalSection(&guard); }

PendingFileGuard::~PendingFileGuard() { LeaveCriticalSection(&guard); }

void installControlHandler() {
    InitializeCriticalSection(&guard);
    SetConsoleCtrlHandler(onControlEvent, TRUE);
}

}  // namespace vx
