// vxpack attach: puts an existing archive behind the extractor.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "packer/self_extractor.h"

namespace vx::pack {

extern const char ATTACH_HELP[];

// Exit status; throws CommandError on failure, having written nothing.
int runAttach(const std::vector<std::string>& arguments, const BuiltInStubs& builtInStubs);

}  // namespace vx::pack
