// The listing of a run with the list option: a heading, one line per member
// and per text in its place, and the totals.
#pragma once

#include <cstdint>

namespace vx {

void writeListingHeading();

// One line for the member in context.header.
void listMember();

// One line for a text the archive carries.
void listText(const char* text);

void writeListingTotal();

}  // namespace vx
