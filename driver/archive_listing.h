// The listing of a run with the list option: a heading, one line per member
// (the record reader writes the texts in their places), and a total.
#pragma once

#include <cstdint>

namespace vx {

void writeListingHeading();

// One line for the member in context.header.
void listMember();

void writeListingTotal(uint32_t members);

}  // namespace vx
