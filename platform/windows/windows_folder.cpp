#include "platform/windows/windows_folder.h"

#include <windows.h>

#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_paths.h"

namespace vx {

namespace {

HANDLE heldFolder = INVALID_HANDLE_VALUE;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// DOS_OK for a folder, DOS_FILE_EXISTS for anything else of that name, or
// the error of the look-up.
uint16_t probeFolder(const wchar_t* path) {
    const DWORD found = GetFileAttributesW(path);
    if (found == INVALID_FILE_ATTRIBUTES) return dosErrorFromWindows(GetLastError());
    return (found & FILE_ATTRIBUTE_DIRECTORY) != 0 ? DOS_OK : DOS_FILE_EXISTS;
}

// Where the folders of path begin: behind a drive ("C:", "C:\"), a root
// ("\") or a share ("\\server\share\").
size_t firstFolderAt(const wchar_t* path) {
    size_t at = 0;
    if (path[0] != L'\0' && path[1] == L':') at = 2;
    if (isSeparator(path[at]) && isSeparator(path[at + 1])) {
        // \\server\share: both parts are no folders to make.
        at += 2;
        for (int part = 0; part < 2; ++part) {
            while (path[at] != L'\0' && !isSeparator(path[at])) ++at;
            if (isSeparator(path[at])) ++at;
        }
        return at;
    }
    while (isSeparator(path[at])) ++at;
    return at;
}

// Every missing folder of path, from the top down; the error of the first
// that cannot be made.
uint16_t makeFolders(wchar_t* path) {
    for (size_t i = firstFolderAt(path);; ++i) {
        const wchar_t kept = path[i];
        if (kept != L'\0' && !isSeparator(kept)) continue;
        if (i > 0 && !isSeparator(path[i - 1])) {
            path[i] = L'\0';
            const bool made = CreateDirectoryW(path, nullptr) != 0;
            const DWORD error = made ? ERROR_SUCCESS : GetLastError();
            if (!made) {
                const uint16_t there = probeFolder(path);
                if (there != DOS_OK) {
                    path[i] = kept;
                    if (there == DOS_FILE_EXISTS) return there;
                    return dosErrorFromWindows(error);
                }
            }
            path[i] = kept;
        }
        if (kept == L'\0') return DOS_OK;
    }
}

}  // namespace

DosResult windowsHoldFolder(DosServices*, const char* folder, const char*) {
    if (heldFolder != INVALID_HANDLE_VALUE) CloseHandle(heldFolder);
    heldFolder = INVALID_HANDLE_VALUE;
    // The current folder: Windows holds it for the process already.
    if (folder[0] == '\0') return {DOS_OK, 0};
    wchar_t buffer[WIDE_PATH_SIZE];
    if (!widenDosText(folder, buffer, WIDE_PATH_SIZE)) return {DOS_PATH_NOT_FOUND, 0};

    uint16_t outcome = 0;
    uint16_t found = probeFolder(buffer);
    if (found == DOS_FILE_NOT_FOUND || found == DOS_PATH_NOT_FOUND) {
        outcome = FOLDER_CREATED;
        found = makeFolders(buffer);
    }
    if (found != DOS_OK) return {found, outcome};
    // Without FILE_SHARE_DELETE nobody may rename or delete it meanwhile.
    heldFolder = CreateFileW(buffer, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (heldFolder == INVALID_HANDLE_VALUE) return {dosErrorFromWindows(GetLastError()), outcome};
    return {DOS_OK, outcome};
}

}  // namespace vx
