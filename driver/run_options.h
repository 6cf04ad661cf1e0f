// What the command line asked of this run.
#pragma once

#include <cstdint>

namespace vx {

enum class RunMode : uint8_t {
    Extract,  // every member into a file
    List,     // the members and texts, nothing written
    Test,     // every member expanded into nothing and checked
    Help,     // what the program is and takes
    Version,  // the release alone
};

// What happens to a file that is there already.
enum class ReplaceRule : uint8_t {
    Ask,
    Always,
    Never,
};

struct RunOptions {
    RunMode mode;
    ReplaceRule replace;
    bool quiet;  // no heading and bar per member
    bool raw;    // the DOS program's console bytes, whatever the host's console
};

extern RunOptions runOptions;

}  // namespace vx
