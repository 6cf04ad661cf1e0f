/*
 * Carries out vxpack create. parse turns the arguments into a CreateRequest whose items keep their
 * command-line order, each file carrying the --method in force when it was named. runCreate then
 * examines the inputs, drops any that is the output itself, gives members DOS names and packs each
 * file in turn, keeping the first candidate that ArchiveTester finds the extractor reproduces.
 * Records go through SelfExtractorOutput behind the stub, or alone with --bare; the size limit is
 * checked after each item, and the end record closes the archive before the output is committed.
 */
#include "packer/command_create.h"

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>

#include "driver/archive_format.h"
#include "driver/listing_format.h"
#include "packer/archive_tester.h"
#include "packer/archive_writer.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "packer/dos_date_time.h"
#include "packer/dos_name.h"
#include "packer/dos_text.h"
#include "packer/input_file.h"
#include "packer/member_packer.h"
#include "packer/output_file.h"
#include "packer/progress_line.h"
#include "packer/self_extractor.h"
#include "packer/self_extractor_output.h"

namespace vx::pack {

const char CREATE_HELP[] =
    "Usage: vxpack create [--bare] [--best] [--dos] [--windows] [--stub PATH]\n"
    "                     OUTPUT [--method N|auto] [--text TEXT] FILE...\n"
    "\n"
    "Packs the FILEs into OUTPUT, a self-extracting program that expands them\n"
    "into the current folder (or the folder named on its command line),\n"
    "wherever it is run from and whatever it is called. OUTPUT - is standard\n"
    "output; a device or FIFO is written directly.\n"
    "\n"
    "  --method N|auto  pack the files named after it with method N (2 stored,\n"
    "                   3 run-length, 8 LZW with run-length, 9 LZW, 10 adaptive\n"
    "                   LZW); auto, the default, takes the smallest result\n"
    "  --text TEXT      a line of up to 255 characters of the DOS character set\n"
    "                   (given in UTF-8), shown by the extractor when it reaches\n"
    "                   this place among the files\n"
    "  --best           search harder for a smaller packing (about ten times slower)\n"
    "  --bare           write the archive alone, without the extractor\n"
    "  --dos            use the MS-DOS extractor (a real-mode program for a 386)\n"
    "  --windows        use the Windows extractor (a 32-bit console program);\n"
    "                   with --dos, one file that DOS and Windows both run\n"
    "  --stub PATH      the extractor program to use\n"
    "  -h, --help       show this help\n"
    "\n"
    "Members take DOS names: upper case, at most 8 characters, a dot and 3 more;\n"
    "a name that must change (LONGNA~1.TXT, or one the same as OUTPUT's) is\n"
    "reported; a change of case alone is not. Dates DOS cannot hold (before 1980,\n"
    "after 2107) are stored as the nearest it can, and reported.\n";

namespace {

constexpr size_t TEXT_LIMIT = 255;

// One text record or one file, in the order given; input and memberName are filled in later by
// examineInputs and nameMembers.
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
    Effort effort = Effort::Normal;
    StubChoice stub;
    std::vector<Item> items;
};

// The first operand is OUTPUT and later ones are FILEs; a help option ends parsing at once with
// helpAsked set and the request only partly filled.
CreateRequest parse(const std::vector<std::string>& arguments, bool& helpAsked) {
    CreateRequest request;
    ArgumentCursor cursor("create", arguments);
    MethodChoice method;
    std::string unusedMethod;  // a --method that no FILE has followed yet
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
                // A FILE uses up the pending --method, so a non-empty unusedMethod at the end
                // means a --method was followed by no FILE.
                unusedMethod.clear();
            }
            continue;
        }
        const std::string_view name = ArgumentCursor::nameOf(*arg);
        if (isHelpOption(*arg)) {
            helpAsked = true;
            return request;
        } else if (*arg == "--bare") {
            request.bare = true;
        } else if (*arg == "--best") {
            request.effort = Effort::Best;
        } else if (*arg == "--dos") {
            request.stub.dos = true;
        } else if (*arg == "--windows") {
            request.stub.windows = true;
        } else if (name == "--stub") {
            request.stub.path = cursor.valueOf(name, *arg);
        } else if (name == "--method") {
            const std::string value = cursor.valueOf(name, *arg);
            const auto choice = parseMethodChoice(value);
            if (!choice) cursor.fail("unknown method '" + value + "': use 2, 3, 8, 9, 10 or auto");
            method = *choice;
            unusedMethod = value;
        } else if (name == "--text") {
            Item item;
            item.isText = true;
            const std::string value = cursor.valueOf(name, *arg);
            try {
                // The conversion can throw CommandError; it comes back as a usage failure prefixed
                // with --text.
                item.text = dosTextFromUtf8(value);
            } catch (const CommandError& error) {
                cursor.fail(std::string("--text: ") + error.what());
            }
            // The limit is applied to the converted text, whose size is what the text record
            // stores.
            if (item.text.size() > TEXT_LIMIT) {
                cursor.fail("a --text of " + std::to_string(item.text.size()) +
                            " characters; a text holds at most 255");
            }
            request.items.push_back(std::move(item));
        } else {
            cursor.fail("unknown option '" + *arg + "'");
        }
    }
    // Without an OUTPUT this is skipped, and the missing OUTPUT is reported instead; "--method 9
    // OUT" with no FILE fails here.
    if (!unusedMethod.empty() && request.output) {
        cursor.fail("--method " + unusedMethod + " applies to the FILEs after it, and none follows");
    }
    if ((request.stub.dos || request.stub.windows) && request.stub.path) {
        cursor.fail(std::string(request.stub.dos ? "--dos" : "--windows") + " and --stub both choose the extractor");
    }
    if (!request.output) cursor.fail("no OUTPUT named");
    // Text records alone are enough; no FILE is required.
    if (request.items.empty()) cursor.fail("nothing to pack: name at least one FILE or --text");
    return request;
}

// The stub, made ready for an output called ownName.
std::vector<uint8_t> stubFor(const CreateRequest& request, const BuiltInStubs& builtIn) {
    return readyStub(request.stub, builtIn, request.output->filename().string());
}

// The output of an earlier run, caught by a wildcard, would otherwise end up
// inside its successor.
void dropTheOutput(std::vector<Item>& items, const std::filesystem::path& output) {
    std::erase_if(items, [&output](const Item& item) {
        // equivalent gives false, not an exception, when the output does not exist yet.
        std::error_code notThere;
        if (item.isText || !std::filesystem::equivalent(item.path, output, notThere)) return false;
        std::fprintf(stderr, "vxpack: skipping %s: it is the output\n",
                     quotedName(item.path).c_str());
        return true;
    });
    // This fires when every item was the output; text items are never dropped, so a text left on
    // its own still counts.
    if (items.empty()) throw CommandError("create: nothing left to pack");
}

// Every input is checked before anything is said about any of them; the
// same file named twice would be packed twice.
void examineInputs(std::vector<Item>& items) {
    // Files are keyed by device and inode, so two paths to the same file collide even when spelled
    // differently.
    std::map<std::pair<uint64_t, uint64_t>, const Item*> seen;
    for (Item& item : items) {
        if (item.isText) continue;
        item.input = examineInput(item.path);
        // emplace leaves the first entry in place on a collision and points earlier at it, which
        // names the first path in the error.
        const auto [earlier, fresh] = seen.emplace(std::pair{item.input.device, item.input.inode}, &item);
        if (!fresh) {
            throw CommandError(quotedName(item.path) + " is the same file as " +
                               quotedName(earlier->second->path) + ": name each file once");
        }
    }
}

// Member names; a self-extracting file's own name is not one of them, as a
// member of that name would replace the program when extracted beside it.
void nameMembers(std::vector<Item>& items, const std::optional<std::string>& ownName) {
    DosNameMapper mapper;
    // Telling the mapper the upper-cased own name keeps any member from being mapped onto it; with
    // --bare there is no own name.
    if (ownName) mapper.reserve(upperCase(*ownName));
    for (Item& item : items) {
        if (item.isText) continue;
        const std::string hostName = item.path.filename().string();
        item.memberName = mapper.map(hostName);
        // isRealRenaming decides which changes are reported; by the help text, a change of case
        // alone is not.
        if (isRealRenaming(hostName, item.memberName)) {
            const bool selfNamed = ownName && upperCase(hostName) == upperCase(*ownName);
            std::fprintf(stderr, "renamed '%s' to %s%s\n", terminalSafe(hostName).c_str(),
                         item.memberName.c_str(),
                         selfNamed ? ": the self-extracting file itself has that name" : "");
        }
    }
}

// The smallest packing that the extractor's own expanders turn back into
// data; a packing that does not is passed over, with a warning.
std::pair<MemberHeader, std::vector<uint8_t>> packMember(const Item& item,
                                                        std::span<const uint8_t> data,
                                                        Effort effort,
                                                        ArchiveTester& tester,
                                                        ProgressLine& progress,
                                                        const ProgressReport& report) {
    bool clamped = false;
    // dosStampOf sets clamped when the date had to be moved into the range DOS holds.
    const DosStamp stamp = dosStampOf(item.input.modified, &clamped);
    if (clamped) {
        // The progress line is cleared first so the warning does not land in the middle of it.
        progress.clear();
        std::fprintf(stderr, "vxpack: %s: its date lies outside 1980-2107, the years DOS can hold; stored as %s\n",
                     quotedName(item.path).c_str(), formatDosStamp(stamp.date, stamp.time).c_str());
    }
    for (PackedMember& candidate : packCandidates(data, item.method, effort, report)) {
        const MemberHeader header = makeMemberHeader(item.memberName, candidate.method, data,
                                                     candidate.packed, stamp.date, stamp.time);
        // One tester serves every member and keeps run-length state between them, so the state is
        // saved before each test and put back when the candidate fails, leaving no trace of it for
        // the next.
        const RunLengthState before = tester.runLengthSnapshot();
        if (tester.test(header, candidate.packed).verdict == MemberVerdict::Sound) {
            return {header, std::move(candidate.packed)};
        }
        tester.restoreRunLength(before);
        progress.clear();
        std::fprintf(stderr, "vxpack: warning: method %u does not reproduce %s; passed over\n",
                     unsigned{candidate.method}, quotedName(item.path).c_str());
    }
    // Reached only when every candidate failed its test.
    throw CommandError("no method reproduces " + quotedName(item.path) + " (a fault in vxpack)");
}

// One line on what was packed: the members, the bytes they held, the bytes
// of the archive, and the space saved, as the listing counts it. On standard
// error when the archive is not a regular file, which may be standard output
// under another name.
void reportTotals(size_t members, uint64_t bytesIn, uint64_t bytesOut, bool toStandardError) {
    // Sizes are capped at UINT32_MAX to fit savedPercent's 32-bit arguments; a 5 GiB input counts
    // as UINT32_MAX.
    const auto clamp = [](uint64_t size) { return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)); };
    const std::string ratio =
        bytesIn == 0 ? std::string("-") : "saved " + std::to_string(savedPercent(clamp(bytesOut), clamp(bytesIn))) + "%";
    std::fprintf(toStandardError ? stderr : stdout, "%zu member%s, %llu bytes in, %llu bytes out (%s)\n",
                 members, members == 1 ? "" : "s", static_cast<unsigned long long>(bytesIn),
                 static_cast<unsigned long long>(bytesOut), ratio.c_str());
}

}  // namespace

int runCreate(const std::vector<std::string>& arguments, const BuiltInStubs& builtInStubs) {
    bool helpAsked = false;
    CreateRequest request = parse(arguments, helpAsked);
    if (helpAsked) {
        std::fputs(CREATE_HELP, stdout);
        return 0;
    }
    // output refers into request, which must outlive every use of it.
    const std::filesystem::path& output = *request.output;
    std::vector<uint8_t> head;
    std::optional<std::string> ownName;
    // With --bare there is no stub and no own name, so nothing is reserved among member names.
    if (!request.bare) {
        head = stubFor(request, builtInStubs);
        ownName = output.filename().string();
    }
    // Inputs are examined before the output is dropped, so the equivalence test sees every named
    // path.
    examineInputs(request.items);
    dropTheOutput(request.items, output);
    nameMembers(request.items, ownName);

    uint64_t totalBytes = 0;
    for (const Item& item : request.items) totalBytes += item.input.size;

    // A bare archive gets mode 0666; a self-extracting file is executable with 0755.
    OutputFile out(output, request.bare ? 0666 : 0755);
    // The stub's size is kept before the move so that the totals count only the archive.
    const size_t headSize = head.size();
    SelfExtractorOutput sink(out, std::move(head));
    ArchiveTester tester;
    ProgressLine progress;
    uint64_t doneBytes = 0;
    size_t members = 0;
    for (const Item& item : request.items) {
        // A fresh writer for each item, so bytes() holds this one record only.
        ArchiveWriter record;
        if (item.isText) {
            record.addText(item.text);
            sink.write(record.bytes());
        } else {
            // The share of all the input packed, moving within a large file.
            const auto show = [&](double share) {
                // share runs from 0 to 1 within the current file: 100 bytes done, a 300-byte file
                // half packed, 1000 in all gives 250, shown as 25%.
                const auto done = static_cast<double>(doneBytes) + share * static_cast<double>(item.input.size);
                const unsigned percent =
                    totalBytes == 0 ? 100 : static_cast<unsigned>(done * 100 / static_cast<double>(totalBytes));
                progress.show("packing " + terminalSafe(item.path.string()) + "  " + std::to_string(percent) + "%");
            };
            show(0);
            const std::vector<uint8_t> data = readInput(item.input);
            const auto [header, packed] = packMember(item, data, request.effort, tester, progress, show);
            // The header alone, then the packed bytes where they lie.
            record.addMember(header, {});
            sink.write(record.bytes());
            sink.write(packed);
            doneBytes += item.input.size;
            ++members;
        }
        // The limit is checked after each whole item, so the item that passes it has already been
        // written when this throws.
        if (sink.size() > SELF_EXTRACTOR_SIZE_LIMIT) {
            throw CommandError("cannot write " + quotedName(output) +
                               ": it would pass 4 GiB, more than the extractor can address");
        }
    }
    ArchiveWriter end;
    end.addEnd();
    sink.write(end.bytes());
    sink.finish();
    progress.clear();
    out.commit();
    // The archive's size is the output's size less the stub's; writesDirectly sends the line to
    // standard error.
    reportTotals(members, doneBytes, out.size() - headSize, out.writesDirectly());
    return 0;
}

}  // namespace vx::pack
