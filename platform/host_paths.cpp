/*
 * Converts DOS paths to host paths: drive letters are refused, each backslash becomes a slash, and
 * every other byte is copied unchanged.
 */
#include "platform/host_paths.h"

#include "platform/dos_services.h"

namespace vx {

bool hasDriveLetter(const char* dosPath) {
    const char first = dosPath[0];
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    return letter && dosPath[1] == ':';
}

uint16_t toHostPath(const char* dosPath, char (&hostPath)[HOST_PATH_SIZE]) {
    if (hasDriveLetter(dosPath)) return DOS_INVALID_DRIVE;
    size_t i = 0;
    for (; dosPath[i] != '\0'; ++i) {
        // One byte stays free for the terminator, so at most 259 characters fit.
        if (i + 1 >= HOST_PATH_SIZE) return DOS_PATH_NOT_FOUND;
        hostPath[i] = dosPath[i] == '\\' ? '/' : dosPath[i];
    }
    hostPath[i] = '\0';
    return DOS_OK;
}

}  // namespace vx
