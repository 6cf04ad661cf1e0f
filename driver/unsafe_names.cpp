#include "driver/unsafe_names.h"

namespace vx {

namespace {

constexpr char DEVICE_NAMES[][7] = {"CON", "NUL", "AUX", "PRN", "CLOCK$"};
// COMn and LPTn for n from 1 to 9.
constexpr char NUMBERED_DEVICES[][4] = {"COM", "LPT"};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// 1 when name, up to its end or its first dot, is word in any case.
bool baseIs(const char* name, const char* word) {
    for (; *word != '\0'; ++name, ++word) {
        if (upper(*name) != *word) return false;
    }
    return *name == '\0' || *name == '.';
}

}  // namespace

uint16_t isDeviceName(const char* name) {
    for (const char* device : DEVICE_NAMES) {
        if (baseIs(name, device)) return 1;
    }
    for (const char* prefix : NUMBERED_DEVICES) {
        const bool numbered = upper(name[0]) == prefix[0] && upper(name[1]) == prefix[1] &&
                              upper(name[2]) == prefix[2] && name[3] >= '1' && name[3] <= '9';
        if (numbered && (name[4] == '\0' || name[4] == '.')) return 1;
    }
    return 0;
}

uint16_t isRefusedNameCharacter(char c) {
    for (const char refused : "\"*+,/:;<=>?[\\]|") {
        if (refused != '\0' && c == refused) return 1;
    }
    return 0;
}

uint16_t isUnsafeName(const char* name) {
    // Nothing names no file, and a dot names the folder itself.
    if (name[0] == '\0' || (name[0] == '.' && name[1] == '\0')) return 1;
    if (isDeviceName(name)) return 1;
    for (; *name != '\0'; ++name) {
        if (isRefusedNameCharacter(*name)) return 1;
    }
    return 0;
}

}  // namespace vx
