#include "packer/command_create.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "driver/extraction_context.h"
#include "packer/archive_tester.h"
#include "packer/archive_writer.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/dos_date_time.h"
#include "packer/dos_name.h"
#include "packer/input_file.h"
#include "packer/member_packer.h"
#include "packer/output_file.h"
#include "packer/progress_line.h"
#include "packer/self_extractor.h"

namespace vx::pack {

const char CREATE_HELP[] =
    "Usage: vxpack create [--bare] [--dos | --stub PATH] OUTPUT [--method N|auto] [--text TEXT]\n"
    "                     FILE...\n"
    "\n"
    "Packs the FILEs into OUTPUT, a self-extracting program that expands them\n"
    "into the current folder (or the folder named on its command line).\n"
    "\n"
    "  --method N|auto  pack the files named after it with method N (2 stored,\n"
    "                   3 run-length, 8 LZW with run-length, 9 LZW, 10 adaptive\n"
    "                   LZW); auto, the default, takes the smallest result\n"
    "  --text TEXT      a line of up to 255 characters, shown by the extractor\n"
    "                   when it reaches this place among the files\n"
    "  --bare           write the archive alone, without the extractor\n"
    "  --dos            use the MS-DOS extractor (a real-mode program for a 386)\n"
    "  --stub PATH      the extractor program to use\n"
    "  -h, --help       show this help\n"
    "\n"
    "Members take DOS names: upper case, at most 8 characters, a dot and 3 more;\n"
    "every other name is shortened (LONGNA~1.TXT) and the renaming reported.\n"
    "The extractor opens itself by OUTPUT's file name, so unless --bare is given\n"
    "that name must be a DOS name too, and the program must be run from its folder.\n";

namespace {

constexpr size_t TEXT_LIMIT = 255;

struct Item {
    bool isText = false;
    std::string text;            // a text record
    std::filesystem::path path;  // a file
    MethodChoice method;
    InputFile input;
    std::string memberName;
};

struct CreateRequest {
    std::optional<std::filesystem::path> output;
    bool bare = false;
    bool dos = false;
    std::optional<std::filesystem::path> stub;
    std::vector<Item> items;
};

CreateRequest parse(const std::vector<std::string>& arguments, bool& helpAsked) {
    CreateRequest request;
    ArgumentCursor cursor("create", arguments);
    MethodChoice method;
    bool isOption = false;
    while (const auto arg = cursor.take(isOption)) {
        if (!isOption) {
            if (!request.output) {
                request.output = *arg;
            } else {
                Item item;
                item.path = *arg;
                item.method = method;
                request.items.push_back(std::move(item));
            }
            continue;
        }
        const std::string_view name = ArgumentCursor::nameOf(*arg);
        if (isHelpOption(*arg)) {
            helpAsked = true;
            return request;
        } else if (*arg == "--bare") {
            request.bare = true;
        } else if (*arg == "--dos") {
            request.dos = true;
        } else if (name == "--stub") {
            request.stub = cursor.valueOf(name, *arg);
        } else if (name == "--method") {
            const std::string value = cursor.valueOf(name, *arg);
            const auto choice = parseMethodChoice(value);
            if (!choice) cursor.fail("unknown method '" + value + "': use 2, 3, 8, 9, 10 or auto");
            method = *choice;
        } else if (name == "--text") {
            Item item;
            item.isText = true;
            item.text = cursor.valueOf(name, *arg);
            if (item.text.size() > TEXT_LIMIT) {
                cursor.fail("a --text of " + std::to_string(item.text.size()) +
                            " bytes; a text holds at most 255");
            }
            request.items.push_back(std::move(item));
        } else {
            cursor.fail("unknown option '" + *arg + "'");
        }
    }
    if (request.dos && request.stub) cursor.fail("--dos and --stub both choose the extractor");
    if (!request.output) cursor.fail("no OUTPUT named");
    if (request.items.empty()) cursor.fail("nothing to pack: name at least one FILE or --text");
    return request;
}

// The stub, made ready for an output called ownName.
std::vector<uint8_t> stubFor(const CreateRequest& request, const BuiltInStubs& builtIn) {
    const std::filesystem::path path = request.stub ? *request.stub : findStub(builtIn, request.dos);
    std::vector<uint8_t> stub = loadStub(path);
    prepareStub(stub, request.output->filename().string(), path);
    return stub;
}

// The output of an earlier run, caught by a wildcard, would otherwise end up
// inside its successor.
void dropTheOutput(std::vector<Item>& items, const std::filesystem::path& output) {
    std::erase_if(items, [&output](const Item& item) {
        std::error_code notThere;
        if (item.isText || !std::filesystem::equivalent(item.path, output, notThere)) return false;
        std::fprintf(stderr, "vxpack: skipping %s: it is the output\n",
                     quotedName(item.path).c_str());
        return true;
    });
    if (items.empty()) throw CommandError("create: nothing left to pack");
}

void nameMembers(std::vector<Item>& items) {
    DosNameMapper mapper;
    for (Item& item : items) {
        if (item.isText) continue;
        item.input = examineInput(item.path);
        const std::string hostName = item.path.filename().string();
        item.memberName = mapper.map(hostName);
        if (isRealRenaming(hostName, item.memberName)) {
            std::fprintf(stderr, "renamed '%s' to %s\n", hostName.c_str(), item.memberName.c_str());
        }
    }
}

// The smallest packing that the extractor's own expanders turn back into
// data; a packing that does not is passed over, with a warning.
std::pair<MemberHeader, std::vector<uint8_t>> packMember(const Item& item,
                                                        std::span<const uint8_t> data,
                                                        ArchiveTester& tester,
                                                        ProgressLine& progress) {
    const DosStamp stamp = dosStampOf(item.input.modified);
    for (PackedMember& candidate : packCandidates(data, item.method)) {
        const MemberHeader header = makeMemberHeader(item.memberName, candidate.method, data,
                                                     candidate.packed, stamp.date, stamp.time);
        const RunLengthState before = tester.runLengthSnapshot();
        if (tester.test(header, candidate.packed).verdict == MemberVerdict::Sound) {
            return {header, std::move(candidate.packed)};
        }
        tester.restoreRunLength(before);
        progress.clear();
        std::fprintf(stderr, "vxpack: warning: method %u does not reproduce %s; passed over\n",
                     unsigned{candidate.method}, quotedName(item.path).c_str());
    }
    throw CommandError("no method reproduces " + quotedName(item.path) + " (a fault in vxpack)");
}

}  // namespace

int runCreate(const std::vector<std::string>& arguments, const BuiltInStubs& builtInStubs) {
    bool helpAsked = false;
    CreateRequest request = parse(arguments, helpAsked);
    if (helpAsked) {
        std::fputs(CREATE_HELP, stdout);
        return 0;
    }
    const std::filesystem::path& output = *request.output;
    std::vector<uint8_t> head;
    if (!request.bare) {
        requireOwnFileName(output.filename().string(), true);
        head = stubFor(request, builtInStubs);
    }
    dropTheOutput(request.items, output);
    nameMembers(request.items);

    uint64_t totalBytes = 0;
    for (const Item& item : request.items) totalBytes += item.input.size;

    OutputFile out(output, request.bare ? 0666 : 0755);
    out.write(head);
    ArchiveTester tester;
    ProgressLine progress;
    uint64_t doneBytes = 0;
    for (const Item& item : request.items) {
        ArchiveWriter record;
        if (item.isText) {
            record.addText(item.text);
        } else {
            const unsigned percent =
                totalBytes == 0 ? 100 : static_cast<unsigned>(doneBytes * 100 / totalBytes);
            progress.show("packing " + item.path.string() + "  " + std::to_string(percent) + "%");
            const std::vector<uint8_t> data = readInput(item.input);
            const auto [header, packed] = packMember(item, data, tester, progress);
            record.addMember(header, packed);
            doneBytes += item.input.size;
        }
        out.write(record.bytes());
        if (out.size() > SELF_EXTRACTOR_SIZE_LIMIT) {
            throw CommandError("cannot write " + quotedName(output) +
                               ": it would pass 4 GiB, more than the extractor can address");
        }
    }
    ArchiveWriter end;
    end.addEnd();
    out.write(end.bytes());
    progress.clear();
    out.commit();
    return 0;
}

}  // namespace vx::pack
