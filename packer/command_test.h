// vxpack test: expands every member into nothing and checks it.
#pragma once

#include <string>
#include <vector>

namespace vx::pack {

extern const char TEST_HELP[];

// 0 when every member is sound and the archive has no damage, else 1.
int runTest(const std::vector<std::string>& arguments);

}  // namespace vx::pack
