/*
 * Builds the pieces of command error messages: a path in quotes and passed through terminalSafe,
 * "-" named as standard input, and strerror's wording of an errno value.
 */
#include "packer/command_error.h"

#include <cstring>

#include "packer/dos_text.h"

namespace vx::pack {

std::string quotedName(const std::filesystem::path& path) {
    std::string text = "'";
    text += terminalSafe(path.string());
    text += '\'';
    return text;
}

std::string inputName(const std::filesystem::path& path) {
    return path == "-" ? std::string("standard input") : quotedName(path);
}

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace vx::pack
