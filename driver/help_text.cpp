/*
 * Writes the program's help, its version line and the archive's member count to the console.
 * writeHelp prints each short option behind the host's switch character. It shows the help option
 * as '?' when that character is '/' and as 'h' otherwise, and adds the long options only when it
 * is '-'. Every option's meaning starts at the same column, 13: two blanks, then two characters of
 * switch padded by nine blanks, the same total that the 11-character long words reach.
 * writeProgramName is shared with other messages.
 */
#include "driver/help_text.h"

#include "console/console_text.h"
#include "driver/config_block.h"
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

struct LongOptionLine {
    const char* word;
    const char* meaning;
};

// Where options begin with '-'; the DOS program's console is the raw one.
constexpr LongOptionLine LONG_OPTIONS[] = {
    {"--version  ", "show the release"},
    {"--raw      ", "write the console as the DOS program does (code page 437, CR LF)"},
    {"--         ", "end of the options: a FOLDER beginning with - may follow"},
};

}  // namespace

// Three sources in turn: the name the program was called by, then the last part of its own path,
// then the file name stored in the configuration block.
void writeProgramName() {
    if (const char* called = dos::programName()) {
        writeText(called);
        return;
    }
    char path[PROGRAM_PATH_SIZE];
    if (dos::programPath(path, PROGRAM_PATH_SIZE).error == DOS_OK) {
        const char* name = path;
        // The name starts behind the last '\\', '/' or ':', so "C:\\BIN\\X.EXE" gives "X.EXE"; a
        // path with none of them is used whole.
        for (const char* at = path; *at != '\0'; ++at) {
            if (*at == '\\' || *at == '/' || *at == ':') name = at + 1;
        }
        writeText(name);
        return;
    }
    writeText(readConfigBlock().ownFileName);
}

void writeVersion() {
    writeText("Veldorax self-extracting archive ");
    writeLine(VELDORAX_VERSION);
}

void writeHelp() {
    // Taken once, so every option line and the closing example show the same switch character.
    const auto switchCharacter = static_cast<uint8_t>(dos::switchCharacter());
    writeVersion();
    writeLine("Expands the files it holds into the current folder, or into FOLDER.");
    writeText("Usage: ");
    writeProgramName();
    writeLine(" [options] [FOLDER]");
    for (const OptionLine& option : OPTIONS) {
        writeText("  ");
        writeChar(switchCharacter);
        writeChar(static_cast<uint8_t>(option.letter));
        writeText("         ");
        writeLine(option.meaning);
    }
    writeText("  ");
    writeChar(switchCharacter);
    // '/?' is the DOS form; with '-' the line goes on with ", --help ", which also ends at column
    // 13.
    writeChar(switchCharacter == '/' ? '?' : 'h');
    if (switchCharacter == '-') {
        writeLine(", --help show this help");
        for (const LongOptionLine& option : LONG_OPTIONS) {
            writeText("  ");
            writeText(option.word);
            writeLine(option.meaning);
        }
    } else {
        writeLine("         show this help");
    }
    writeText("Options may stand anywhere and share a word (");
    writeChar(switchCharacter);
    writeLine("yq).");
    writeLine("Asked about a file that exists: Y replace it, N keep it, A replace it and");
    writeLine("every later one, S keep it and every later one.");
    writeLine("Exit codes: 0 all went well; 1 a file was damaged, skipped or not written,");
    writeLine("or the archive is damaged; 2 not enough memory; 7 a disk error;");
    writeLine("128 + N stopped by signal N (130: Ctrl-C).");
}

// When archiveRead is false, members is ignored and only the failure is said.
void writeMemberCount(bool archiveRead, uint32_t members) {
    if (!archiveRead) {
        writeLine("Its archive could not be read.");
        return;
    }
    writeText("It holds ");
    writeDecimal(members);
    // Singular only for exactly one: "1 file.", "0 files.", "2 files.".
    writeLine(members == 1 ? " file." : " files.");
}

}  // namespace vx
