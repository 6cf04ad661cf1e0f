#include "platform/windows/windows_directory.h"

#include <windows.h>

#include <initializer_list>

#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_paths.h"
#include "platform/windows/windows_temporary_file.h"

namespace vx {

namespace {

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the first length characters of name are word, case ignored.
bool startsAs(const char* name, size_t length, const char* word) {
    size_t i = 0;
    for (; i < length && word[i] != '\0'; ++i) {
        if (upperCase(name[i]) != word[i]) return false;
    }
    return i == length && word[i] == '\0';
}

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ and CONOUT$ name
// devices, also with an extension behind them and blanks before it.
bool isDeviceName(const char* name) {
    size_t base = 0;
    while (name[base] != '\0' && name[base] != '.') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (startsAs(name, base, device)) return true;
    }
    if (base == 4 && (startsAs(name, 3, "COM") || startsAs(name, 3, "LPT"))) {
        return name[3] >= '1' && name[3] <= '9';
    }
    return false;
}

// The move of a file into place, which a Ctrl-C waits for: the file it
// moved is no longer the pending one to remove.
DosResult moveIntoPlace(const wchar_t* from, const wchar_t* to, DWORD flags) {
    const PendingFileGuard placing;
    if (!MoveFileExW(from, to, flags)) return lastError();
    forgetPendingTemporaryFile(from);
    return {DOS_OK, 0};
}

}  // namespace

uint16_t windowsRefusesName(DosServices*, const char* name) {
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        const auto c = static_cast<uint8_t>(name[length]);
        if (c < 0x20) return 1;
        for (const char refused : {'<', '>', ':', '"', '/', '\\', '|', '?', '*'}) {
            if (c == static_cast<uint8_t>(refused)) return 1;
        }
    }
    if (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ')) return 1;
    return isDeviceName(name) ? 1 : 0;
}

DosResult windowsDeleteFile(DosServices*, const char* path) {
    wchar_t buffer[WIDE_PATH_SIZE];
    const wchar_t* name = widePath(path, buffer);
    if (name == nullptr) return {DOS_PATH_NOT_FOUND, 0};
    if (!DeleteFileW(name)) return lastError();
    forgetPendingTemporaryFile(name);
    return {DOS_OK, 0};
}

DosResult windowsRenameFile(DosServices*, const char* from, const char* to) {
    wchar_t fromBuffer[WIDE_PATH_SIZE];
    wchar_t toBuffer[WIDE_PATH_SIZE];
    const wchar_t* fromName = widePath(from, fromBuffer);
    const wchar_t* toName = widePath(to, toBuffer);
    if (fromName == nullptr || toName == nullptr) return {DOS_PATH_NOT_FOUND, 0};
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any entry of that
    // name (of any case), in one step.
    return moveIntoPlace(fromName, toName, 0);
}

DosResult windowsReplaceFile(DosServices*, const char* from, const char* to) {
    wchar_t fromBuffer[WIDE_PATH_SIZE];
    wchar_t toBuffer[WIDE_PATH_SIZE];
    const wchar_t* fromName = widePath(from, fromBuffer);
    const wchar_t* toName = widePath(to, toBuffer);
    if (fromName == nullptr || toName == nullptr) return {DOS_PATH_NOT_FOUND, 0};
    const DWORD old = GetFileAttributesW(toName);
    // The move would replace a read-only file too; the read-only rule says no.
    if (old != INVALID_FILE_ATTRIBUTES &&
        (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return {DOS_ACCESS_DENIED, 0};
    }
    // One rename over the old file: it stays whole until the new one stands.
    return moveIntoPlace(fromName, toName, MOVEFILE_REPLACE_EXISTING);
}

DosResult windowsFindFirstFile(DosServices*, const char* path, uint16_t attributes) {
    wchar_t buffer[WIDE_PATH_SIZE];
    const wchar_t* name = widePath(path, buffer);
    if (name == nullptr) return {DOS_PATH_NOT_FOUND, 0};
    // No pattern search: the name is looked up as it stands, a link as an
    // entry of its own.
    const DWORD found = GetFileAttributesW(name);
    if (found == INVALID_FILE_ATTRIBUTES) return lastError();
    if ((found & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & DOS_ATTR_DIRECTORY) == 0) {
        return {DOS_NO_MORE_FILES, 0};
    }
    return {DOS_OK, 0};
}

DosResult windowsGetFileAttributes(DosServices*, const char* path) {
    wchar_t buffer[WIDE_PATH_SIZE];
    const wchar_t* name = widePath(path, buffer);
    if (name == nullptr) return {DOS_PATH_NOT_FOUND, 0};
    const DWORD found = GetFileAttributesW(name);
    if (found == INVALID_FILE_ATTRIBUTES) return lastError();
    uint16_t dos = 0;
    if (found & FILE_ATTRIBUTE_READONLY) dos |= DOS_ATTR_READ_ONLY;
    if (found & FILE_ATTRIBUTE_HIDDEN) dos |= DOS_ATTR_HIDDEN;
    if (found & FILE_ATTRIBUTE_SYSTEM) dos |= DOS_ATTR_SYSTEM;
    if (found & FILE_ATTRIBUTE_DIRECTORY) dos |= DOS_ATTR_DIRECTORY;
    return {DOS_OK, dos};
}

}  // namespace vx
