#include "packer/command_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "driver/program_entry.h"
#include "packer/archive_file.h"
#include "packer/command_error.h"
#include "packer/command_line.h"
#include "platform/host_platform.h"

namespace vx::pack {

const char EXTRACT_HELP[] =
    "Usage: vxpack extract FILE [options] [FOLDER]\n"
    "       vxpack x FILE [options] [FOLDER]\n"
    "\n"
    "Expands the members of FILE, a self-extracting file (for Linux, DOS or\n"
    "Windows) or a bare archive, into the current folder or into FOLDER (made if\n"
    "it is not there). The extractor's own code does it, as the Linux\n"
    "self-extracting file would: the same console, questions, checks, safe\n"
    "replacing of existing files and exit status.\n"
    "\n"
    "  -y          replace files that exist without asking\n"
    "  -n          never replace files that exist\n"
    "  -q          quiet: no heading and progress bar per file\n"
    "  -t          test: expand every file into nothing and check its CRC\n"
    "  -l          list the files and texts; write nothing\n"
    "  --raw       write the console as the DOS program does (code page 437, CR LF)\n"
    "  --          end of the options: a FILE or FOLDER beginning with - may follow\n"
    "  -h, --help  show this help\n"
    "\n"
    "Options may stand anywhere and share a word (-yq). Asked about a file that\n"
    "exists: Y replace it, N keep it, A replace it and every later one, S keep it\n"
    "and every later one. FILE must be a regular file: the extractor reads it\n"
    "where it needs, and the questions are answered on standard input.\n"
    "\n"
    "Exit status: 0 all went well; 1 a file was damaged, skipped or not written,\n"
    "the archive is damaged, or FILE holds no archive or cannot be read; 2 not\n"
    "enough memory; 7 a disk error; 128 + N stopped by signal N (130: Ctrl-C).\n";

namespace {

// The letters the extractor takes in a short option word.
bool isExtractorLetter(char letter) {
    return std::string_view("hHlLtTyYnNqQ?").find(letter) != std::string_view::npos;
}

// -h, --help, or a word of the extractor's letters with h among them (-yh):
// what the extractor would answer with its own help, vxpack answers with
// this command's.
bool asksForHelp(const std::string& word) {
    if (isHelpOption(word)) return true;
    if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
    bool help = false;
    for (const char letter : std::string_view(word).substr(1)) {
        if (!isExtractorLetter(letter)) return false;
        help = help || letter == 'h' || letter == 'H' || letter == '?';
    }
    return help;
}

// FILE (the first operand) and, in their order, the words the extractor
// takes as its command line; none when the help was asked for.
struct ExtractWords {
    std::string file;
    std::vector<std::string> extractorWords;
};

std::optional<ExtractWords> splitWords(const std::vector<std::string>& arguments) {
    ExtractWords words;
    std::optional<std::string> file;
    bool optionsEnded = false;
    for (const std::string& word : arguments) {
        const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (isOption && asksForHelp(word)) {
            std::fputs(EXTRACT_HELP, stdout);
            return std::nullopt;
        }
        if (!optionsEnded && word == "--") {
            // Kept: a folder behind it may begin with '-' too.
            optionsEnded = true;
            words.extractorWords.push_back(word);
        } else if (!isOption && !file) {
            file = word;
        } else {
            words.extractorWords.push_back(word);
        }
    }
    ArgumentCursor cursor("extract", arguments);
    if (!file) cursor.fail("no FILE named");
    if (*file == "-") {
        cursor.fail("FILE cannot be standard input, where the extractor's questions are answered "
                    "(save the archive to a file first)");
    }
    words.file = *file;
    return words;
}

// Stops the walk at the first record: that there is one is all it asks.
struct RecordFound {};

class FirstRecord : public ArchiveVisitor {
public:
    void text(uint64_t, std::string_view) override { throw RecordFound{}; }
    void member(uint64_t, const MemberHeader&) override { throw RecordFound{}; }
    void damage(const ArchiveDamage&) override {}
};

// FILE open for the extractor. Throws CommandError for a file that cannot be
// read or is no regular file: the extractor reads its file where it needs.
int openRegularFile(const std::string& file) {
    // A FIFO would block here until someone writes to it.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw CommandError("cannot read " + inputName(file) + ": " + systemReason(errno));
    struct stat info {};
    const bool read = ::fstat(descriptor, &info) == 0;
    const int error = errno;
    if (read && S_ISREG(info.st_mode)) return descriptor;
    ::close(descriptor);
    if (!read) throw CommandError("cannot read " + inputName(file) + ": " + systemReason(error));
    if (S_ISDIR(info.st_mode)) throw CommandError("cannot read " + inputName(file) + ": it is a folder");
    throw CommandError(inputName(file) + " is not a regular file: the extractor reads its file where it needs");
}

// Where FILE's archive begins. Throws CommandError, as list does, for a file
// that holds no archive; damage is left to the extractor, which reports it
// itself, as is a file that ends before its archive begins.
uint32_t findArchiveStart(const std::string& file) {
    ArchiveInput input(file);
    const ArchiveLocation location = locateArchive(input);
    // 0, or what a 32-bit configuration block says.
    const auto start = static_cast<uint32_t>(location.start);
    if (input.reach(start) < start) return start;
    FirstRecord firstRecord;
    try {
        walkArchiveFile(input, location, firstRecord);
    } catch (const RecordFound&) {
    }
    return start;
}

}  // namespace

int runExtract(const std::vector<std::string>& arguments) {
    const std::optional<ExtractWords> words = splitWords(arguments);
    if (!words) return 0;
    const int descriptor = openRegularFile(words->file);
    const uint32_t archiveStart = findArchiveStart(words->file);
    // The extractor opens the file by a path of the process's own that names
    // this very file, whatever the length of FILE's path.
    const std::string ownPath = "/proc/self/fd/" + std::to_string(descriptor);

    // The extractor's command line: FILE stands where the program's name
    // would (the extractor names its own file so), then the other words.
    std::vector<const char*> argv{words->file.c_str()};
    for (const std::string& word : words->extractorWords) argv.push_back(word.c_str());
    argv.push_back(nullptr);

    HostOptions options;
    options.programPath = ownPath.c_str();
    options.consoleStyle = ConsoleStyle::Unix;
    options.archiveStartGiven = true;
    options.archiveStart = archiveStart;
    std::fflush(stdout);
    installDosServices(startHostPlatform(static_cast<int>(argv.size() - 1), argv.data(), options));
    programEntry();
}

}  // namespace vx::pack
