// vxpack create: packs files (and texts) into a self-extracting file or a
// bare archive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "packer/self_extractor.h"

namespace vx::pack {

extern const char CREATE_HELP[];

// Exit status; throws CommandError on failure, having written nothing.
int runCreate(const std::vector<std::string>& arguments, const BuiltInStubs& builtInStubs);

}  // namespace vx::pack
