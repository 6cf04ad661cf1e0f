/*
 * Writes a status line to standard error only when it is a terminal, and erases it on clear or on
 * destruction.
 */
#include "packer/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace vx::pack {

namespace {

constexpr size_t WIDTH = 78;

}  // namespace

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(const std::string& text) {
    if (!enabled_) return;
    const std::string line = text.size() > WIDTH ? text.substr(0, WIDTH) : text;
    // \r returns to the start of the line, and ESC[K erases whatever a longer earlier text left
    // behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace vx::pack
