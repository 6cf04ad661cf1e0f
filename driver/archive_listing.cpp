/*
 * Writes the list mode's lines through the listing formatters, each into its own stack buffer,
 * while one file-wide totals record is fed by members and texts and then printed by
 * writeListingTotal.
 */
#include "driver/archive_listing.h"

#include "console/console_text.h"
#include "driver/extraction_context.h"
#include "driver/listing_format.h"

namespace vx {

namespace {

ListingTotals totals = {0, 0, 0, 0};

}  // namespace

void writeListingHeading() {
    // Zeroed here, so each listing sums only the lines written after its own heading.
    totals = {0, 0, 0, 0};
    char line[LISTING_LINE_SIZE];
    formatListingHeading(line);
    writeLine(line);
    formatListingRule(line);
    writeLine(line);
}

void listMember() {
    addToTotals(totals, context.header);
    char line[LISTING_LINE_SIZE];
    formatListingMember(context.header, line);
    writeLine(line);
}

void listText(const char* text) {
    ++totals.texts;
    char line[LISTING_LINE_SIZE];
    formatListingText(text, line);
    writeLine(line);
}

void writeListingTotal() {
    char line[LISTING_LINE_SIZE];
    formatListingTotalsRule(line);
    writeLine(line);
    formatListingTotals(totals, line);
    writeLine(line);
}

}  // namespace vx
