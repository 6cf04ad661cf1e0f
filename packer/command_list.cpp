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
    "Lists the members of FILE, a self-extracting file or a bare archive, one a\n"
    "line (method, packed and original size, space saved, date and time, CRC,\n"
    "name), with the texts in their places, then the totals. Damage is reported\n"
    "and passed over the way the extractor passes over it, and so is a member the\n"
    "extractor would skip for its name; the exit status is then 1.\n"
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

void printListing(const ArchiveFile& archive) {
    if (archive.location.selfExtracting) {
        std::printf("Archive: %s (self-extracting, archive at offset %zu)\n",
                    archive.path.c_str(), archive.location.start);
    } else {
        std::printf("Archive: %s\n", archive.path.c_str());
    }
    std::printf("Method    Packed  Original  Saved  Date       Time      CRC   Name\n");
    std::printf("------  --------  --------  -----  -------------------  ----  ------------\n");
    uint64_t packedTotal = 0;
    uint64_t originalTotal = 0;
    size_t members = 0;
    size_t texts = 0;
    for (const ArchiveRecord& record : archive.scan.records) {
        if (record.kind == ArchiveRecord::Kind::Text) {
            std::printf("  text  \"%s\"\n", utf8FromDosText(record.text).c_str());
            ++texts;
            continue;
        }
        const MemberHeader& h = record.header;
        std::printf("%6u  %8u  %8u  %5s  %s  %04X  %s\n", unsigned{h.method},
                    unsigned{h.packedSize}, unsigned{h.originalSize},
                    savedPercent(h.packedSize, h.originalSize).c_str(),
                    formatDosStamp(h.date, h.time).c_str(), unsigned{h.crc}, h.name);
        packedTotal += h.packedSize;
        originalTotal += h.originalSize;
        ++members;
    }
    std::printf("------  --------  --------  -----                              ------------\n");
    std::printf("        %8llu  %8llu  %5s                              %s, %s\n",
                static_cast<unsigned long long>(packedTotal),
                static_cast<unsigned long long>(originalTotal),
                savedPercent(packedTotal, originalTotal).c_str(), plural(members, "member").c_str(),
                plural(texts, "text").c_str());
}

// Members the extractor would skip for their names, one line each on
// standard error; true when there was one.
bool reportUnsafeNames(const ArchiveFile& archive) {
    bool any = false;
    for (const ArchiveRecord& record : archive.scan.records) {
        const MemberHeader& h = record.header;
        if (record.kind != ArchiveRecord::Kind::Member || !isExpandable(h.method) || !isUnsafeName(h.name)) {
            continue;
        }
        std::fprintf(stderr, "vxpack: %s: member '%s': unsafe file name, skipped by the extractor\n",
                     quotedName(archive.path).c_str(), h.name);
        any = true;
    }
    return any;
}

}  // namespace

int runList(const std::vector<std::string>& arguments) {
    ArgumentCursor cursor("list", arguments);
    const std::optional<std::string> file = takeOneFile(cursor, LIST_HELP);
    if (!file) return 0;
    const ArchiveFile archive = openArchiveFile(*file);
    printListing(archive);
    std::fflush(stdout);
    const bool damaged = reportDamage(archive);
    const bool unsafe = reportUnsafeNames(archive);
    return damaged || unsafe ? 1 : 0;
}

}  // namespace vx::pack
