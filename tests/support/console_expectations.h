// What the extractor writes to the console, built up for comparisons.
#pragma once

#include <string>

namespace vx::test {

// The heading of a member: name, the empty bar, the cursor back on its start.
inline std::string heading(const std::string& name) {
    return "Expanding " + name + " " + std::string(10, '\xB0') + std::string(10, '\b');
}

// A member expanded completely: every cell drawn, then "Finished. " over the bar.
inline std::string finished(const std::string& name) {
    return heading(name) + std::string(10, '\xDB') + std::string(10, '\b') + "Finished. \r\n";
}

// A member whose CRC did not match, with cells drawn first.
inline std::string damaged(const std::string& name, int cells = 10) {
    return heading(name) + std::string(cells, '\xDB') + std::string(cells, '\b') +
           "CRC mismatch, file damaged.\r\n";
}

// The answers the question before replacing a file takes.
inline const std::string ANSWERS = " [Y]es, [N]o, [A]ll, [S]kip all:";

// What follows the question when no answer can be had any more.
inline const std::string NO_MORE_INPUT = "No more input: files that exist are kept.\r\n";

inline const std::string BAD_HEADER = "Warning!  Encountered bad archive header!\r\n";

inline std::string skipped(unsigned long count) {
    return "Skipped " + std::to_string(count) + " bytes.\r\n";
}

}  // namespace vx::test
