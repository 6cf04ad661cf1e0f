/*
 * Argument reading shared by the commands. ArgumentCursor hands out the words one at a time and,
 * once it has consumed a "--", treats every later word as an operand. takeOneFile uses it for
 * commands whose only operand is one FILE and whose only option is --help. fail throws
 * CommandError, so a usage error ends the command before it does any work.
 */
#include "packer/command_line.h"

#include <cstdio>

#include "packer/command_error.h"

namespace vx::pack {

std::optional<std::string> ArgumentCursor::take(bool& isOption) {
    while (!done()) {
        const std::string& arg = arguments_[next_++];
        if (!operandsOnly_ && arg == "--") {
            operandsOnly_ = true;
            continue;
        }
        // A lone "-" is an operand, as in most tools.
        isOption = !operandsOnly_ && arg.size() > 1 && arg[0] == '-';
        return arg;
    }
    return std::nullopt;
}

std::string ArgumentCursor::valueOf(std::string_view name, const std::string& arg) {
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) return arg.substr(equals + 1);
    // An option at the end of the words with no '=' fails here. Otherwise the next word is
    // consumed as the value, even when it begins with '-'.
    if (done()) fail("option " + std::string(name) + " needs a value");
    return arguments_[next_++];
}

std::string_view ArgumentCursor::nameOf(const std::string& arg) {
    const std::string_view view(arg);
    return view.substr(0, view.find('='));
}

void ArgumentCursor::fail(const std::string& message) const {
    throw CommandError(command_ + ": " + message + " (see 'vxpack " + command_ + " --help')");
}

bool isHelpOption(std::string_view arg) { return arg == "--help" || arg == "-h"; }

std::optional<std::string> takeOneFile(ArgumentCursor& cursor, const char* help) {
    std::optional<std::string> file;
    bool isOption = false;
    while (const auto arg = cursor.take(isOption)) {
        if (isOption) {
            if (isHelpOption(*arg)) {
                std::fputs(help, stdout);
                return std::nullopt;
            }
            cursor.fail("unknown option '" + *arg + "'");
        }
        if (file) cursor.fail("one FILE at a time");
        file = *arg;
    }
    if (!file) cursor.fail("no FILE named");
    return file;
}

}  // namespace vx::pack
