#include "packer/command_error.h"

#include <cstring>

namespace vx::pack {

std::string quotedName(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace vx::pack
