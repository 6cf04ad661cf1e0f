#include "packer/command_error.h"

#include <cstring>

namespace vx::pack {

std::string quotedName(const std::filesystem::path& path) {
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace vx::pack
