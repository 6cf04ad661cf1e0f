// The exclusive create of a temporary file beside an output file, and the
// one pending temporary file that an interrupting signal removes.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"
#include "platform/host_target_folder.h"

namespace vx {

// Temporary names: a leading dot, these letters, then random alphanumerics.
// Member names allow at most three characters after their dot, so no member
// can ever be called like this.
inline constexpr char TEMPORARY_NAME_START[] = ".vx";
inline constexpr uint16_t TEMPORARY_RANDOM_LENGTH = 8;

// path holds a DOS directory prefix (empty, or ending in a backslash or a
// colon); on success it holds the new file's DOS path. The file becomes the
// pending temporary file.
DosResult hostCreateUniqueFile(DosServices* self, char* path, uint16_t size);

// The pending temporary file is no longer ours to remove (deleted, or
// renamed into place) when place names it.
void forgetPendingTemporaryFile(const HostLocation& place);

// Removes the pending temporary file, if any. Async-signal-safe.
void removePendingTemporaryFile();

// Forgets any pending temporary file without touching it (a fresh start).
void resetPendingTemporaryFile();

}  // namespace vx
