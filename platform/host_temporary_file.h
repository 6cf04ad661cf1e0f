// The exclusive create of a temporary file beside an output file, and the
// one pending temporary file that an interrupting signal removes.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"
#include "platform/host_target_folder.h"
#include "platform/temporary_name.h"

namespace vx {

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
