// Whether the machines may hand over to their fast paths. Only tests clear
// it, to run each machine alone beside the normal path on the same calls;
// the switch is read once per call, at the fast path's entry. Not built with
// VELDORAX_PLAIN_EXPANDERS, where there is no fast path.
#pragma once

#ifndef VELDORAX_PLAIN_EXPANDERS

namespace vx {

extern bool fastPathsAllowed;

}  // namespace vx

#endif
