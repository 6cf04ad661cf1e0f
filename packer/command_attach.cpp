#include "packer/command_attach.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "packer/bounded_read.h"
#include "packer/archive_scanner.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/output_file.h"
#include "packer/self_extractor.h"

namespace vx::pack {

const char ATTACH_HELP[] =
    "Usage: vxpack attach [--dos | --stub PATH] ARCHIVE OUTPUT\n"
    "\n"
    "Writes OUTPUT, a self-extracting program made of the extractor and ARCHIVE,\n"
    "a bare archive (or a self-extracting file, whose archive moves to the new\n"
    "extractor). The archive must read cleanly to its end record. OUTPUT - is\n"
    "standard output; a device or FIFO is written directly.\n"
    "\n"
    "  --dos        use the MS-DOS extractor (a real-mode program for a 386)\n"
    "  --stub PATH  the extractor program to use\n"
    "  -h, --help   show this help\n";

int runAttach(const std::vector<std::string>& arguments, const BuiltInStubs& builtInStubs) {
    ArgumentCursor cursor("attach", arguments);
    std::vector<std::string> operands;
    std::optional<std::filesystem::path> stubPath;
    bool dos = false;
    bool isOption = false;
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
            stubPath = cursor.valueOf(name, *arg);
        } else if (*arg == "--dos") {
            dos = true;
        } else {
            cursor.fail("unknown option '" + *arg + "'");
        }
    }
    if (dos && stubPath) cursor.fail("--dos and --stub both choose the extractor");
    if (operands.size() != 2) cursor.fail("name an ARCHIVE and an OUTPUT");
    const std::filesystem::path archivePath = operands[0];
    const std::filesystem::path output = operands[1];

    const std::filesystem::path stubFile = stubPath ? *stubPath : findStub(builtInStubs, dos);
    std::vector<uint8_t> stub = loadStub(stubFile);
    prepareStub(stub, ownFileNameFor(output.filename().string()), stubFile);

    const std::vector<uint8_t> file = readArchiveInput(archivePath);
    const ArchiveLocation location = locateArchive(file);
    const auto archive = std::span<const uint8_t>(file).subspan(std::min(location.start, file.size()));
    const ArchiveScan scan = scanArchive(archive);
    if (!scan.clean()) {
        const std::string why = !scan.damage.empty() ? scan.damage.front().problem
                                                     : std::string("a member is cut short");
        throw CommandError(quotedName(archivePath) + " is not a sound archive: " + why);
    }
    if (stub.size() + archive.size() > SELF_EXTRACTOR_SIZE_LIMIT) {
        throw CommandError("cannot write " + quotedName(output) +
                           ": it would pass 4 GiB, more than the extractor can address");
    }

    OutputFile out(output, 0755);
    out.write(stub);
    out.write(archive);
    out.commit();
    return 0;
}

}  // namespace vx::pack
