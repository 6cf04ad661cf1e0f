// The folder that the members go to, opened once at the start: every path
// that begins with its prefix is then made, checked, renamed and dated inside
// that very folder, so a folder (or a parent) renamed or replaced by a link
// meanwhile receives nothing.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"
#include "platform/host_paths.h"

namespace vx {

// Where a DOS path lies for the host: a folder descriptor (the held folder,
// or AT_FDCWD) and the path relative to it ("." for the folder itself).
struct HostLocation {
    int folder;
    char path[HOST_PATH_SIZE];
};

// DOS_OK, or the DOS code of a path the host cannot take.
uint16_t locateHostPath(const char* dosPath, HostLocation& where);

DosResult hostHoldFolder(DosServices* self, const char* folder, const char* prefix);

// Closes the held folder; paths are taken from the current folder again.
void releaseHeldFolder();

}  // namespace vx
