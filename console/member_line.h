// The line that shows a member being expanded: heading, progress bar and
// outcome. The DOS style draws it as DOS does; the Unix style draws the bar
// only on a terminal and otherwise writes the line whole once the member
// ends, so a log holds one line per member.
#pragma once

#include <cstdint>

namespace vx {

// "Expanding " (or the verb given), the name and a blank; where a bar can be
// drawn, its ten empty cells with the cursor moved back onto the first.
void openMemberLine(const char* verb, const char* name);

// Whether the open line shows a bar whose cells are to be drawn.
bool memberLineShowsBar();

// Moves the cursor back over cells drawn cells of the bar, if it shows.
void backOverBar(uint16_t cells);

// Ends the line with the outcome ("Finished."): over the bar where it
// shows, else behind the heading.
void closeMemberLine(const char* outcome);

// Before a message in the Unix style: the open line is taken off a terminal
// (a message says which member it is about), so the message stands alone.
// Closing the line later writes it whole.
void setAsideMemberLine();

// No line is open (a new run).
void resetMemberLine();

// Whether a message about the member has to name it: when its line is not
// what the reader sees the message on.
bool messagesNameTheMember(bool quiet);

}  // namespace vx
