// vxpack list: the members and texts of an archive or self-extracting file.
#pragma once

#include <string>
#include <vector>

namespace vx::pack {

extern const char LIST_HELP[];

// 0 for an archive that reads cleanly to its end record, 1 otherwise.
int runList(const std::vector<std::string>& arguments);

}  // namespace vx::pack
