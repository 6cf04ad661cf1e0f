#include "platform/windows/windows_paths.h"

#include <windows.h>

namespace vx {

namespace {

// Windows paths reach 32,767 characters; the own file is opened by its own.
constexpr DWORD OWN_PATH_SIZE = 32768;
wchar_t ownPath[OWN_PATH_SIZE];
char ownPathText[PROGRAM_PATH_SIZE];
bool ownPathKnown = false;

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

bool findOwnFile() {
    const DWORD length = GetModuleFileNameW(nullptr, ownPath, OWN_PATH_SIZE);
    // A path cut short (length == size) is no path.
    ownPathKnown = length > 0 && length < OWN_PATH_SIZE;
    if (ownPathKnown && !narrowToDosText(ownPath, ownPathText, sizeof ownPathText)) {
        // Too long to show: a stand-in that names no other file ('<' is in
        // no Windows name).
        static constexpr char STAND_IN[] = "<program file>";
        for (size_t i = 0; i < sizeof STAND_IN; ++i) ownPathText[i] = STAND_IN[i];
    }
    return ownPathKnown;
}

DosResult windowsProgramPath(DosServices*, char* buffer, uint16_t size) {
    if (!ownPathKnown) return {DOS_INVALID_FUNCTION, 0};
    uint16_t length = 0;
    while (ownPathText[length] != '\0') ++length;
    if (length + 1u > size) return {DOS_PATH_NOT_FOUND, 0};
    for (uint16_t i = 0; i <= length; ++i) buffer[i] = ownPathText[i];
    return {DOS_OK, length};
}

const wchar_t* widePath(const char* dosPath, wchar_t (&buffer)[WIDE_PATH_SIZE]) {
    // A rendering with '?' cannot name any other file: Windows names hold none.
    if (ownPathKnown && sameText(dosPath, ownPathText)) return ownPath;
    return widenDosText(dosPath, buffer, WIDE_PATH_SIZE) ? buffer : nullptr;
}

}  // namespace vx
