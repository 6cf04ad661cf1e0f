// The question before a file that exists is replaced.
#pragma once

#include <cstdint>

namespace vx {

enum class Answer : uint8_t {
    No,
    Yes,
    All,      // yes, and to every later file
    SkipAll,  // no, and to every later file that exists
    None,     // no key can be had any more
};

// Writes the answers it takes, reads keys until one of Y, N, A or S (either
// case) comes, which it echoes, and breaks the line. Other keys are neither
// shown nor an answer. When the input has ended the answer is None.
Answer askYesNo();

}  // namespace vx
