// A failure that ends a command: its message goes to standard error and the
// tool exits with status 1.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vx::pack {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A path as the user typed it, in quotes and safe for the terminal, for
// messages.
std::string quotedName(const std::filesystem::path& path);
// Likewise for an input, where "-" is standard input.
std::string inputName(const std::filesystem::path& path);

// The system's wording of an errno value.
std::string systemReason(int error);

}  // namespace vx::pack
