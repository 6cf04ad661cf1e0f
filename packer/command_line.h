// What the commands share in reading their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::pack {

// Walks a command's arguments: "--name value" and "--name=value" alike, and
// everything after "--" as operands.
class ArgumentCursor {
public:
    ArgumentCursor(std::string command, const std::vector<std::string>& arguments)
        : command_(std::move(command)), arguments_(arguments) {}

    // The next argument, none at the end; isOption tells an option (before
    // "--") from an operand.
    std::optional<std::string> take(bool& isOption);
    // The value of option name: after '=' in arg, else the next argument.
    std::string valueOf(std::string_view name, const std::string& arg);
    // The option's name without a value written after '='.
    static std::string_view nameOf(const std::string& arg);

    // A usage error, pointing at the command's help.
    [[noreturn]] void fail(const std::string& message) const;

private:
    bool done() const { return next_ >= arguments_.size(); }

    std::string command_;
    const std::vector<std::string>& arguments_;
    size_t next_ = 0;
    bool operandsOnly_ = false;
};

bool isHelpOption(std::string_view arg);

// The one FILE a command takes, with --help as its only option; none when
// the help was shown.
std::optional<std::string> takeOneFile(ArgumentCursor& cursor, const char* help);

}  // namespace vx::pack
