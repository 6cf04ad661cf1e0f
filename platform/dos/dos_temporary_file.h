// Temporary files beside an output file: names no member can take, the
// exclusive create, and the one pending file that a Ctrl-C removes.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Member names are printable ASCII; DOS takes bytes 80h-FFh in names too, so
// a name that holds one can never be a member's. F6h is a division sign in
// the usual code pages, which no country table changes by case, and one of
// the few that DOSBox takes. It comes first, where a double-byte code page
// reads it with the next letter as one character.
inline constexpr char TEMPORARY_MARK = '\xF6';
inline constexpr uint16_t TEMPORARY_NAME_LENGTH = 8;

// Writes a fresh temporary name (and its NUL) at name.
void writeTemporaryName(char* name);

// 5Bh (create new) under fresh names in the folder that path holds (empty,
// or ending in a backslash or colon); path then holds the file's path. The
// file becomes the pending temporary file.
DosResult dosCreateUniqueFile(DosServices* self, char* path, uint16_t size);

void noteClosedHandle(uint16_t handle);
// The pending file is no longer ours to remove once path (deleted, or
// renamed into place) names it.
void forgetPendingTemporaryFile(const char* path);
// Closes and deletes the pending temporary file, if any.
void removePendingTemporaryFile();

}  // namespace vx
