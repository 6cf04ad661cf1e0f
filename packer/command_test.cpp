#include "packer/command_test.h"

#include <cstdio>
#include <optional>
#include <string>

#include "packer/archive_file.h"
#include "packer/archive_tester.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/progress_line.h"

namespace vx::pack {

const char TEST_HELP[] =
    "Usage: vxpack test FILE\n"
    "\n"
    "Expands every member of FILE, a self-extracting file or a bare archive, with\n"
    "the extractor's own expanders, writing nothing, and checks each one's CRC\n"
    "and size. Reports each member and a summary; the exit status is 0 only when\n"
    "every member is sound and the archive has no damage.\n"
    "\n"
    "  -h, --help  show this help\n";

int runTest(const std::vector<std::string>& arguments) {
    ArgumentCursor cursor("test", arguments);
    const std::optional<std::string> file = takeOneFile(cursor, TEST_HELP);
    if (!file) return 0;
    const ArchiveFile archive = openArchiveFile(*file);

    ArchiveTester tester;
    ProgressLine progress;
    size_t members = 0;
    size_t failed = 0;
    for (const ArchiveRecord& record : archive.scan.records) {
        if (record.kind != ArchiveRecord::Kind::Member) continue;
        const MemberHeader& header = record.header;
        progress.show(std::string("testing ") + header.name);
        const auto following =
            std::span<const uint8_t>(archive.bytes).subspan(record.offset + MEMBER_HEADER_SIZE);
        const MemberTest result = tester.test(header, following);
        progress.clear();
        ++members;
        if (result.verdict != MemberVerdict::Sound) ++failed;
        std::printf("%-12s  %s\n", header.name, describeVerdict(result.verdict));
    }
    progress.clear();
    std::fflush(stdout);
    const bool damaged = reportDamage(archive);
    if (failed == 0 && !damaged) {
        std::printf("%zu member%s tested, all sound\n", members, members == 1 ? "" : "s");
        return 0;
    }
    std::printf("%zu member%s tested, %zu failed%s\n", members, members == 1 ? "" : "s", failed,
                damaged ? ", and the archive is damaged" : "");
    return 1;
}

}  // namespace vx::pack
