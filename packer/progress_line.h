// One line of progress on standard error, rewritten in place, only when
// standard error is a terminal: long runs show what they are working on,
// and the line is gone once the run ends.
#pragma once

#include <string>

namespace vx::pack {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const std::string& text);
    // Removes the line, so that what follows starts on a clean line.
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
};

}  // namespace vx::pack
