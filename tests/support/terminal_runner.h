// Runs a program as a real process with a pseudo-terminal as its keyboard
// and standard error, and as its standard output too when asked (else a
// pipe): what depends on a terminal (the bar, the question) shows there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace vx::test {

// result.errors holds what the terminal showed (its line ends as CR LF),
// result.output what went to the pipe when standard output is not the
// terminal. keys are typed once the program has switched the terminal to
// single keys (or after ten seconds). The locale is C.UTF-8 unless
// environment says otherwise.
ProcessResult runOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingDir, bool outputOnTerminal,
                            const std::string& keys = {}, const std::vector<std::string>& environment = {});

}  // namespace vx::test
