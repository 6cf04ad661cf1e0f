/*
 * Carries out vxpack attach: parses the options, readies an extractor stub for the output's name,
 * locates the archive inside ARCHIVE and writes stub and archive through SelfExtractorOutput.
 * SoundnessCheck is the visitor handed to walkArchiveFile, and its require turns any walk that is
 * not clean into a CommandError. A seekable input is walked whole before the output is even
 * opened; a stream is copied through copyInto and then walked, and the output is committed only
 * once require has passed.
 */
#include "packer/command_attach.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "packer/archive_file.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/output_file.h"
#include "packer/self_extractor.h"
#include "packer/self_extractor_output.h"

namespace vx::pack {

namespace {

constexpr size_t COPY_PIECE = size_t{1} << 20;

// Notes the first damage; the archive must read cleanly to its end record.
class SoundnessCheck : public ArchiveVisitor {
public:
    void text(uint64_t, std::string_view) override {}
    void member(uint64_t, const MemberHeader&) override {}
    // Only the first damage's problem is kept; later ones are ignored.
    void damage(const ArchiveDamage& damage) override {
        if (problem_.empty()) problem_ = damage.problem;
    }
    void require(const ArchiveInput& input, const WalkEnd& end) const {
        if (end.clean()) return;
        // With no damage reported, the only reason left to give is a member cut short.
        const std::string why = !problem_.empty() ? problem_ : std::string("a member is cut short");
        throw CommandError(inputName(input.path()) + " is not a sound archive: " + why);
    }

private:
    std::string problem_;
};

}  // namespace

const char ATTACH_HELP[] =
    "Usage: vxpack attach [--dos] [--windows] [--stub PATH] ARCHIVE OUTPUT\n"
    "\n"
    "Writes OUTPUT, a self-extracting program made of the extractor and ARCHIVE,\n"
    "a bare archive (or a self-extracting file, whose archive moves to the new\n"
    "extractor). The archive must read cleanly to its end record. OUTPUT - is\n"
    "standard output; a device or FIFO is written directly.\n"
    "\n"
    "  --dos        use the MS-DOS extractor (a real-mode program for a 386)\n"
    "  --windows    use the Windows extractor (a 32-bit console program); with\n"
    "               --dos, one file that DOS and Windows both run\n"
    "  --stub PATH  the extractor program to use\n"
    "  -h, --help   show this help\n";

int runAttach(const std::vector<std::string>& arguments, const BuiltInStubs& builtInStubs) {
    ArgumentCursor cursor("attach", arguments);
    std::vector<std::string> operands;
    StubChoice choice;
    bool isOption = false;
    // take reports through isOption whether the argument is an option; the rest are gathered as
    // operands in order.
    while (const auto arg = cursor.take(isOption)) {
        if (!isOption) {
            operands.push_back(*arg);
            continue;
        }
        const std::string_view name = ArgumentCursor::nameOf(*arg);
        if (isHelpOption(*arg)) {
            std::fputs(ATTACH_HELP, stdout);
            return 0;
        } else if (name == "--stub") {
            // --stub is matched by nameOf because it carries a value; the plain flags must match
            // the whole argument.
            choice.path = cursor.valueOf(name, *arg);
        } else if (*arg == "--dos") {
            choice.dos = true;
        } else if (*arg == "--windows") {
            choice.windows = true;
        } else {
            cursor.fail("unknown option '" + *arg + "'");
        }
    }
    // --dos and --windows may go together, but either one with --stub is refused; the message
    // names --dos when both are given.
    if ((choice.dos || choice.windows) && choice.path) {
        cursor.fail(std::string(choice.dos ? "--dos" : "--windows") + " and --stub both choose the extractor");
    }
    if (operands.size() != 2) cursor.fail("name an ARCHIVE and an OUTPUT");
    const std::filesystem::path archivePath = operands[0];
    const std::filesystem::path output = operands[1];

    std::error_code notThere;
    // With an error_code, equivalent gives false instead of throwing when the output does not
    // exist yet, so a new output passes.
    if (std::filesystem::equivalent(archivePath, output, notThere)) {
        throw CommandError(quotedName(archivePath) + " is both the ARCHIVE and the OUTPUT; name another OUTPUT");
    }

    std::vector<uint8_t> stub = readyStub(choice, builtInStubs, output.filename().string());

    ArchiveInput input(archivePath);
    // location.start is where the archive's records begin within ARCHIVE, and copying starts
    // there.
    const ArchiveLocation location = locateArchive(input);
    SoundnessCheck check;
    uint64_t copied = 0;
    // The limit counts the stub and the archive bytes copied so far.
    const auto refuseTooLarge = [&] {
        if (stub.size() + copied > SELF_EXTRACTOR_SIZE_LIMIT) {
            throw CommandError("cannot write " + quotedName(output) +
                               ": it would pass 4 GiB, more than the extractor can address");
        }
    };
    if (!input.isStream()) {
        // Checked whole before anything is written.
        check.require(input, walkArchiveFile(input, location, check));
        // Reaching for UINT64_MAX gives the input's full size; copied is the part behind
        // location.start, or 0 when the archive would start beyond it.
        const uint64_t size = input.reach(UINT64_MAX);
        copied = size > location.start ? size - location.start : 0;
        refuseTooLarge();
        // The output is opened only after the walk and the size check have both passed.
        OutputFile out(output, 0755);
        SelfExtractorOutput sink(out, std::move(stub));
        // Copies in pieces of up to COPY_PIECE until a view comes back empty.
        for (uint64_t at = location.start;;) {
            const auto piece = input.view(at, COPY_PIECE);
            if (piece.empty()) break;
            sink.write(piece);
            at += piece.size();
        }
        sink.finish();
        out.commit();
        return 0;
    }
    // A stream is read once: copied as it is checked, and the output (a
    // temporary file, for a regular one) is dropped when the check fails.
    OutputFile out(output, 0755);
    SelfExtractorOutput sink(out, std::move(stub));
    input.copyInto(location.start, [&](std::span<const uint8_t> bytes) {
        copied += bytes.size();
        // The size is checked before each write, so the chunk that would pass the limit is never
        // written.
        refuseTooLarge();
        sink.write(bytes);
    });
    check.require(input, walkArchiveFile(input, location, check));
    // The stream is read through to its end before the output is finished.
    input.reach(UINT64_MAX);
    sink.finish();
    out.commit();
    return 0;
}

}  // namespace vx::pack
