/*
 * Defines the fast-path switch, set by default, so every machine may hand over.
 */
#ifndef VELDORAX_PLAIN_EXPANDERS

#include "expanders/fast_path_switch.h"

namespace vx {

bool fastPathsAllowed = true;

}  // namespace vx

#endif
