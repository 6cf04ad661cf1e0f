#include "packer/command_list.h"

#include <cstdio>
#include <string>

#include "packer/archive_file.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/dos_date_time.h"
#include "packer/dos_text.h"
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

// Space saved, in whole percent; negative when packing made the member larger.
std::string savedPercent(uint64_t packed, uint64_t original) {
    if (original == 0) return "0%";
    const auto saved = static_cast<int64_t>(original) - static_cast<int64_t>(packed);
    const int64_t percent = (saved * 200 + (saved >= 0 ? 1 : -1) * static_cast<int64_t>(original)) /
                            (2 * static_cast<int64_t>(original));
    return std::to_string(percent) + "%";
}

std::string plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The table on standard output as the walk goes; damage and members the
// extractor would skip for their names on standard error.
class Listing : public ArchiveVisitor {
public:
    Listing(const ArchiveInput& input, const ArchiveLocation& location)
        : input_(input), location_(location) {}

    void text(uint64_t, std::string_view text) override {
        heading();
        std::printf("  text  \"%s\"\n", utf8FromDosText(text).c_str());
        ++texts_;
    }

    void member(uint64_t, const MemberHeader& h) override {
        heading();
        std::printf("%6u  %8u  %8u  %5s  %s  %04X  %s\n", unsigned{h.method},
                    unsigned{h.packedSize}, unsigned{h.originalSize},
                    savedPercent(h.packedSize, h.originalSize).c_str(),
                    formatDosStamp(h.date, h.time).c_str(), unsigned{h.crc}, h.name);
        packedTotal_ += h.packedSize;
        originalTotal_ += h.originalSize;
        ++members_;
        // Judged as the extractor judges it, before its method.
        if (isExpandable(h.method) && isUnsafeName(h.name)) {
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
        std::printf("------  --------  --------  -----                              ------------\n");
        std::printf("        %8llu  %8llu  %5s                              %s, %s\n",
                    static_cast<unsigned long long>(packedTotal_),
                    static_cast<unsigned long long>(originalTotal_),
                    savedPercent(packedTotal_, originalTotal_).c_str(), plural(members_, "member").c_str(),
                    plural(texts_, "text").c_str());
    }

    bool unsafe() const { return unsafe_; }

private:
    void heading() {
        if (headed_) return;
        headed_ = true;
        const std::string name = input_.path() == "-" ? std::string("-") : terminalSafe(input_.path().string());
        if (location_.selfExtracting) {
            std::printf("Archive: %s (self-extracting, archive at offset %llu)\n", name.c_str(),
                        static_cast<unsigned long long>(location_.start));
        } else {
            std::printf("Archive: %s\n", name.c_str());
        }
        std::printf("Method    Packed  Original  Saved  Date       Time      CRC   Name\n");
        std::printf("------  --------  --------  -----  -------------------  ----  ------------\n");
    }

    const ArchiveInput& input_;
    const ArchiveLocation& location_;
    bool headed_ = false;
    uint64_t packedTotal_ = 0;
    uint64_t originalTotal_ = 0;
    size_t members_ = 0;
    size_t texts_ = 0;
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
    reportCutShort(input, end);
    return end.clean() && !listing.unsafe() ? 0 : 1;
}

}  // namespace vx::pack
