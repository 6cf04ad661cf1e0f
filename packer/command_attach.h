// vxpack attach: puts an existing archive behind the extractor.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vx::pack {

extern const char ATTACH_HELP[];

// Exit status; throws CommandError on failure, having written nothing.
int runAttach(const std::vector<std::string>& arguments, const std::filesystem::path& builtInStub);

}  // namespace vx::pack
