/*
 * Small helpers for the DOS layer: the wildcard check, DS:DX set up for a pointer, and comparison
 * and bounded copying of NUL-terminated text.
 */
#include "platform/dos/dos_paths.h"

#include "platform/dos/far_address.h"

namespace vx {

bool hasWildcard(const char* path) {
    for (; *path != '\0'; ++path) {
        if (*path == '?' || *path == '*') return true;
    }
    return false;
}

DosRegisters registersPointingAt(const void* pointer) {
    const FarAddress address = farAddressOf(pointer);
    DosRegisters registers{};
    registers.ds = address.segment;
    registers.edx = address.offset;
    return registers;
}

// Equal only when both strings end at the same place; case counts.
bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// On false, buffer holds size bytes with no NUL, so it must not be read as text.
bool copyText(char* buffer, uint16_t size, const char* text) {
    for (uint16_t i = 0; i < size; ++i) {
        buffer[i] = text[i];
        if (text[i] == '\0') return true;
    }
    return false;
}

}  // namespace vx
