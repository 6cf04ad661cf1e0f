#include "console/member_line.h"

#include "console/console_text.h"
#include "console/progress_bar.h"

namespace vx {

namespace {

enum class LineState : uint8_t {
    Closed,
    Drawn,    // heading and bar are on the console
    Pending,  // nothing shown yet: written whole when it closes
};

LineState state = LineState::Closed;
const char* lineVerb = "";
const char* lineName = "";

void writeHeading() {
    writeText(lineVerb);
    writeText(lineName);
    writeChar(' ');
}

}  // namespace

void openMemberLine(const char* verb, const char* name) {
    lineVerb = verb;
    lineName = name;
    if (!consoleShowsBar()) {
        state = LineState::Pending;
        return;
    }
    state = LineState::Drawn;
    writeHeading();
    for (uint16_t i = 0; i < PROGRESS_BAR_WIDTH; ++i) writeChar(LIGHT_SHADE);
    for (uint16_t i = 0; i < PROGRESS_BAR_WIDTH; ++i) writeControl(BACKSPACE);
}

bool memberLineShowsBar() { return state == LineState::Drawn; }

void backOverBar(uint16_t cells) {
    if (state != LineState::Drawn) return;
    for (uint16_t i = 0; i < cells; ++i) writeControl(BACKSPACE);
}

void closeMemberLine(const char* outcome) {
    if (state == LineState::Closed) return;
    if (state == LineState::Pending) writeHeading();
    writeText(outcome);
    // "Finished." is one cell short of the bar it stands on.
    if (state == LineState::Drawn) writeChar(' ');
    writeLineBreak();
    state = LineState::Closed;
}

void setAsideMemberLine() {
    if (state == LineState::Drawn) {
        // Blanks over heading and bar; the cursor back at the line's start.
        writeControl(CARRIAGE_RETURN);
        const uint16_t width = static_cast<uint16_t>(textLength(lineVerb) + textLength(lineName) + 1 +
                                                     PROGRESS_BAR_WIDTH);
        for (uint16_t i = 0; i < width; ++i) writeChar(' ');
        writeControl(CARRIAGE_RETURN);
    }
    if (state != LineState::Closed) state = LineState::Pending;
}

void resetMemberLine() { state = LineState::Closed; }

bool messagesNameTheMember(bool quiet) { return quiet || consoleStyle() == ConsoleStyle::Unix; }

}  // namespace vx
