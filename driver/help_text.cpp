#include "driver/help_text.h"

#include "console/console_text.h"
#include "driver/version.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

struct OptionLine {
    char letter;
    const char* meaning;
};

constexpr OptionLine OPTIONS[] = {
    {'l', "list the files and texts it holds; write nothing"},
    {'t', "test: expand every file into nothing and check its CRC"},
    {'y', "replace files that exist without asking"},
    {'n', "never replace files that exist"},
    {'q', "quiet: no heading and progress bar per file"},
};

}  // namespace

void writeHelp() {
    const auto switchCharacter = static_cast<uint8_t>(dos::switchCharacter());
    writeText("Veldorax self-extracting archive ");
    writeLine(VELDORAX_VERSION);
    writeLine("Expands the files it holds into the current folder, or into FOLDER.");
    writeLine("Usage: [options] [FOLDER]");
    for (const OptionLine& option : OPTIONS) {
        writeText("  ");
        writeChar(switchCharacter);
        writeChar(static_cast<uint8_t>(option.letter));
        writeText("  ");
        writeLine(option.meaning);
    }
    writeText("  ");
    writeChar(switchCharacter);
    writeChar(switchCharacter == '/' ? '?' : 'h');
    writeLine("  show this help");
    writeLine("Exit codes: 0 all went well; 1 a file was damaged, skipped or not written,");
    writeLine("or the archive is damaged; 2 not enough memory; 7 a disk error.");
}

void writeMemberCount(bool archiveRead, uint32_t members) {
    if (!archiveRead) {
        writeLine("Its archive could not be read.");
        return;
    }
    writeText("It holds ");
    writeDecimal(members);
    writeLine(members == 1 ? " file." : " files.");
}

}  // namespace vx
