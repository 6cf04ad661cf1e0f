// Giving a file a new name on DOS: rename never replaces, replace does it in
// the steps DOS allows.
#pragma once

#include "platform/dos_services.h"

namespace vx {

// 56h. DOS answers 5 for a target that exists, as for other refusals; a
// look at the target tells them apart, so that it fails with 80.
DosResult dosRenameFile(DosServices* self, const char* from, const char* to);

// The old file is renamed aside under a temporary name, the new one renamed
// into place, then the old one deleted; on a failure the old one goes back.
// A Ctrl-C waits until the steps are done. Read-only targets and
// directories are refused with 5.
DosResult dosReplaceFile(DosServices* self, const char* from, const char* to);

}  // namespace vx
