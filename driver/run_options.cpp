/*
 * Defines the shared run options, which start as extract, ask before replacing, neither quiet nor
 * raw.
 */
#include "driver/run_options.h"

namespace vx {

RunOptions runOptions = {RunMode::Extract, ReplaceRule::Ask, false, false};

}  // namespace vx
