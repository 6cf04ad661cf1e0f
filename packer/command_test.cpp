/*
 * Runs the test command. It locates the archive and walks it, and a Tester visitor expands each
 * member through ArchiveTester, feeding it bytes through a read callback over the input. Tester
 * prints one verdict line per member and counts the failures. A progress line shows while each
 * member is tested and is cleared before any other output is written. The summary line and exit
 * status combine the failure count with whether the walk ended cleanly.
 */
#include "packer/command_test.h"

#include <cstdio>
#include <cstring>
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
    "Expands every member of FILE, a self-extracting file or a bare archive (-\n"
    "for standard input), with the extractor's own expanders, writing nothing,\n"
    "and checks each one's CRC and size. Reports each member and a summary; the\n"
    "exit status is 0 only when every member is sound and the archive has no\n"
    "damage.\n"
    "\n"
    "  -h, --help  show this help\n";

namespace {

// Each member expanded as the walk reaches it, one line each on standard
// output; damage on standard error.
class Tester : public ArchiveVisitor {
public:
    explicit Tester(ArchiveInput& input) : input_(input) {}

    void text(uint64_t, std::string_view) override {}

    void member(uint64_t offset, const MemberHeader& header) override {
        progress_.show(std::string("testing ") + header.name);
        // Member data begins right after the fixed-size header. at advances by what each read
        // returned, so each call continues where the last one stopped.
        uint64_t at = offset + MEMBER_HEADER_SIZE;
        const MemberTest result = tester_.test(header, [&](uint8_t* into, size_t count) {
            const auto bytes = input_.view(at, count);
            // At the end of the input the view is empty, so the callback copies nothing and
            // returns 0.
            if (!bytes.empty()) std::memcpy(into, bytes.data(), bytes.size());
            at += bytes.size();
            return bytes.size();
        });
        progress_.clear();
        ++members_;
        if (result.verdict != MemberVerdict::Sound) ++failed_;
        std::printf("%-12s  %s\n", header.name, describeVerdict(result.verdict));
    }

    void damage(const ArchiveDamage& damage) override {
        progress_.clear();
        reportDamage(input_, damage);
    }

    size_t members() const { return members_; }
    size_t failed() const { return failed_; }

private:
    ArchiveInput& input_;
    ArchiveTester tester_;
    ProgressLine progress_;
    size_t members_ = 0;
    size_t failed_ = 0;
};

}  // namespace

int runTest(const std::vector<std::string>& arguments) {
    ArgumentCursor cursor("test", arguments);
    const std::optional<std::string> file = takeOneFile(cursor, TEST_HELP);
    if (!file) return 0;
    ArchiveInput input(*file);
    const ArchiveLocation location = locateArchive(input);
    Tester tester(input);
    const WalkEnd end = walkArchiveFile(input, location, tester);
    std::fflush(stdout);
    reportCutShort(input, end);
    const size_t members = tester.members();
    const size_t failed = tester.failed();
    const bool damaged = !end.clean();
    // An archive with no members and no damage still reports "0 members tested, all sound" and
    // exits with status 0.
    if (failed == 0 && !damaged) {
        std::printf("%zu member%s tested, all sound\n", members, members == 1 ? "" : "s");
        return 0;
    }
    std::printf("%zu member%s tested, %zu failed%s\n", members, members == 1 ? "" : "s", failed,
                damaged ? ", and the archive is damaged" : "");
    return 1;
}

}  // namespace vx::pack
