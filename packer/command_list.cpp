/*
 * Runs the list command. It takes the one FILE, locates the archive and walks it, and a Listing
 * visitor prints each text and member as the walk meets them. The visitor also keeps running
 * totals and flags members the extractor would skip for their names. The heading is printed lazily
 * on the first callback, so it comes before whatever appears first, damage included. totals()
 * prints the heading too, so an archive with no records still gets one. The exit status combines
 * how the walk ended with the unsafe-name flag.
 */
#include "packer/command_list.h"

#include <cstdio>
#include <string>

#include "packer/archive_file.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/dos_text.h"
#include "driver/listing_format.h"
#include "driver/member_extraction.h"

namespace vx::pack {

const char LIST_HELP[] =
    "Usage: vxpack list FILE\n"
    "\n"
    "Lists the members of FILE, a self-extracting file or a bare archive (- for\n"
    "standard input), one a line (method, packed and original size, space saved,\n"
    "date and time, CRC, name), with the texts in their places, then the totals.\n"
    "Damage is reported and passed over the way the extractor passes over it, and\n"
    "so is a member the extractor would skip for its name; the exit status is\n"
    "then 1.\n"
    "\n"
    "  -h, --help  show this help\n";

namespace {

// A line of the listing, as the stub's list option writes it, in UTF-8.
void printLine(void (*format)(char*)) {
    // format fills the buffer, which is then printed as a C string, so format must end it with a
    // NUL within LISTING_LINE_SIZE.
    char line[LISTING_LINE_SIZE];
    format(line);
    std::printf("%s\n", line);
}

// The table on standard output as the walk goes; damage and members the
// extractor would skip for their names on standard error.
class Listing : public ArchiveVisitor {
public:
    Listing(const ArchiveInput& input, const ArchiveLocation& location)
        : input_(input), location_(location) {}

    void text(uint64_t, std::string_view text) override {
        heading();
        std::printf("%s%s%s\n", LISTING_TEXT_MARK, utf8FromDosText(text).c_str(), LISTING_TEXT_END);
        ++totals_.texts;
    }

    void member(uint64_t, const MemberHeader& h) override {
        heading();
        char line[LISTING_LINE_SIZE];
        formatListingMember(h, line);
        std::printf("%s\n", line);
        addToTotals(totals_, h);
        // Judged as the extractor judges it, before its method.
        if (isExpandable(h.method) && isUnsafeName(h.name)) {
            // Standard output is flushed first, so on a shared terminal the warning appears after
            // the member's own line.
            std::fflush(stdout);
            std::fprintf(stderr, "vxpack: %s: member '%s': unsafe file name, skipped by the extractor\n",
                         inputName(input_.path()).c_str(), h.name);
            unsafe_ = true;
        }
    }

    void damage(const ArchiveDamage& damage) override {
        heading();
        reportDamage(input_, damage);
    }

    void totals() {
        heading();
        printLine(formatListingTotalsRule);
        char line[LISTING_LINE_SIZE];
        formatListingTotals(totals_, line);
        std::printf("%s\n", line);
    }

    bool unsafe() const { return unsafe_; }

private:
    void heading() {
        if (headed_) return;
        headed_ = true;
        // Standard input keeps the bare "-" in the heading, unlike inputName, which error messages
        // use.
        const std::string name = input_.path() == "-" ? std::string("-") : terminalSafe(input_.path().string());
        if (location_.selfExtracting) {
            std::printf("Archive: %s (self-extracting, archive at offset %llu)\n", name.c_str(),
                        static_cast<unsigned long long>(location_.start));
        } else {
            std::printf("Archive: %s\n", name.c_str());
        }
        printLine(formatListingHeading);
        printLine(formatListingRule);
    }

    const ArchiveInput& input_;
    const ArchiveLocation& location_;
    bool headed_ = false;
    ListingTotals totals_{0, 0, 0, 0};
    bool unsafe_ = false;
};

}  // namespace

int runList(const std::vector<std::string>& arguments) {
    ArgumentCursor cursor("list", arguments);
    const std::optional<std::string> file = takeOneFile(cursor, LIST_HELP);
    if (!file) return 0;
    ArchiveInput input(*file);
    const ArchiveLocation location = locateArchive(input);
    Listing listing(input, location);
    const WalkEnd end = walkArchiveFile(input, location, listing);
    listing.totals();
    std::fflush(stdout);
    // Standard output is flushed before reportCutShort, so anything it reports comes after the
    // table and totals.
    reportCutShort(input, end);
    // Status 1 when the walk did not end cleanly or any member had an unsafe name, even though
    // every line was still printed.
    return end.clean() && !listing.unsafe() ? 0 : 1;
}

}  // namespace vx::pack
