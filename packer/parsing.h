// How a dictionary encoder splits its input into strings.
#pragma once

namespace vx::pack {

enum class Parsing {
    Greedy,    // always the longest string the dictionary holds
    Flexible,  // a shorter one where the string after it makes up for it
};

}  // namespace vx::pack
