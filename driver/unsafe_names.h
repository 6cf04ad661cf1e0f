// Member names that must not become files: on some host they would land
// outside the target folder, reach a device instead of the disk, or be
// refused, so that one archive would not give the same files everywhere.
#pragma once

#include <cstdint>

namespace vx {

// 1 when name, up to its first dot and in any case, names a DOS device: CON,
// NUL, AUX, PRN, CLOCK$, COM1 to COM9 or LPT1 to LPT9.
uint16_t isDeviceName(const char* name);

// 1 for a character DOS refuses in a file name: " * + , / : ; < = > ? [ \ ] |
uint16_t isRefusedNameCharacter(char c);

// 1 for a member name that names no file of the target folder's own: empty,
// a dot, a device name, or with a character DOS refuses (among them the
// path and drive characters). Such a member is skipped on every host.
uint16_t isUnsafeName(const char* name);

}  // namespace vx
