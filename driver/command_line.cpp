#include "driver/command_line.h"

#include "console/console_text.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

enum class CommandError : uint8_t {
    None,
    UnknownOption,
    Contradiction,
    SecondFolder,
    FolderTooLong,
};

// What readCommandLine found wrong, kept until it is reported: the option
// to ask about may decide the console it goes to.
struct Problem {
    CommandError error;
    const char* word;    // the option or the second folder
    char letter;         // the unknown letter
    const char* first;   // a contradiction's options, or the first folder
    const char* second;
};

Problem problem = {CommandError::None, nullptr, 0, nullptr, nullptr};

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void noteProblem(CommandError error, const char* word, char letter, const char* first,
                 const char* second) {
    if (problem.error == CommandError::None) problem = {error, word, letter, first, second};
}

// A long option (the word behind the doubled switch character); false when unknown.
bool applyLongOption(const char* name, RunOptions& options) {
    if (sameText(name, "help")) {
        options.mode = RunMode::Help;
    } else if (sameText(name, "version")) {
        options.mode = RunMode::Version;
    } else if (sameText(name, "raw")) {
        options.raw = true;
    } else {
        return false;
    }
    return true;
}

// What the letters asked for, noted apart so that contradictions show.
struct Letters {
    bool help, list, test, yes, no, quiet;
};

// The letters of a short option word (behind its switch character); false
// at the first unknown one, whose place is in unknown.
bool takeLetters(const char* letters, char switchCharacter, Letters& taken, const char*& unknown) {
    for (; *letters != '\0'; ++letters) {
        // As DOS users write them too: /y/q.
        if (*letters == switchCharacter) continue;
        switch (lowerCase(*letters)) {
            case 'h':
            case '?': taken.help = true; break;
            case 'l': taken.list = true; break;
            case 't': taken.test = true; break;
            case 'y': taken.yes = true; break;
            case 'n': taken.no = true; break;
            case 'q': taken.quiet = true; break;
            default: unknown = letters; return false;
        }
    }
    return true;
}

void writeOptionName(char letter) {
    writeChar(static_cast<uint8_t>(dos::switchCharacter()));
    writeChar(static_cast<uint8_t>(letter));
}

void writeQuoted(const char* text) {
    writeChar('"');
    writeText(text);
    writeChar('"');
}

}  // namespace

uint16_t makeTargetPrefix(const char* word, char separator, bool colonEndsDrive, char* targetPrefix) {
    uint16_t length = 0;
    targetPrefix[0] = '\0';
    while (word[length] != '\0') {
        // 79 characters at most, and one of the 80 bytes goes to the NUL.
        if (length == TARGET_PREFIX_SIZE - 1) {
            targetPrefix[0] = '\0';
            return 0;
        }
        targetPrefix[length] = word[length];
        ++length;
    }
    if (length == 0) return 1;
    const char last = targetPrefix[length - 1];
    if (last != separator && !(colonEndsDrive && last == ':')) {
        if (length == TARGET_PREFIX_SIZE - 1) {
            targetPrefix[0] = '\0';
            return 0;
        }
        targetPrefix[length++] = separator;
    }
    targetPrefix[length] = '\0';
    return 1;
}

uint16_t readCommandLine(RunOptions& options, char* targetPrefix) {
    options = RunOptions{RunMode::Extract, ReplaceRule::Ask, false, false};
    problem = {CommandError::None, nullptr, 0, nullptr, nullptr};
    targetPrefix[0] = '\0';
    const char switchCharacter = dos::switchCharacter();
    Letters letters{};
    const char* folder = nullptr;
    bool optionsEnded = false;
    for (uint16_t index = 0;; ++index) {
        const char* word = dos::commandWord(index);
        if (word == nullptr) break;
        const bool isOption = !optionsEnded && word[0] == switchCharacter;
        if (isOption && word[1] == switchCharacter) {
            if (word[2] == '\0') {
                // Options end here; a folder whose name begins like one may follow.
                optionsEnded = true;
            } else if (!applyLongOption(word + 2, options)) {
                noteProblem(CommandError::UnknownOption, word, 0, nullptr, nullptr);
            }
        } else if (isOption) {
            const char* unknown = nullptr;
            if (word[1] == '\0' || !takeLetters(word + 1, switchCharacter, letters, unknown)) {
                noteProblem(CommandError::UnknownOption, word, unknown != nullptr ? *unknown : 0, nullptr,
                            nullptr);
            }
        } else if (folder != nullptr) {
            noteProblem(CommandError::SecondFolder, word, 0, folder, nullptr);
        } else {
            folder = word;
        }
    }

    if (letters.help) options.mode = RunMode::Help;
    if (letters.yes && letters.no) noteProblem(CommandError::Contradiction, nullptr, 0, "y", "n");
    if (letters.list && letters.test) noteProblem(CommandError::Contradiction, nullptr, 0, "l", "t");
    if (options.mode != RunMode::Help && options.mode != RunMode::Version) {
        if (letters.list) options.mode = RunMode::List;
        if (letters.test) options.mode = RunMode::Test;
    }
    if (letters.yes) options.replace = ReplaceRule::Always;
    if (letters.no) options.replace = ReplaceRule::Never;
    options.quiet = letters.quiet;

    // The DOS console shows paths as DOS writes them (the host takes a
    // backslash as its separator); a colon ends a drive only where there are
    // drives.
    const char hostSeparator = dos::pathSeparator();
    const bool dosConsole = options.raw || consoleStyle() == ConsoleStyle::Dos;
    const char separator = dosConsole ? '\\' : hostSeparator;
    if (folder != nullptr && !makeTargetPrefix(folder, separator, hostSeparator == '\\', targetPrefix)) {
        noteProblem(CommandError::FolderTooLong, folder, 0, nullptr, nullptr);
    }
    return problem.error == CommandError::None ? 1 : 0;
}

void reportCommandLineError() {
    const MessageScope message;
    const char switchCharacter = dos::switchCharacter();
    switch (problem.error) {
        case CommandError::None: return;
        case CommandError::FolderTooLong: writeLine("Directory name too long."); return;
        case CommandError::SecondFolder:
            writeText("One folder only: ");
            writeQuoted(problem.first);
            writeText(" and ");
            writeQuoted(problem.word);
            writeText(" were given");
            break;
        case CommandError::Contradiction:
            writeOptionName(problem.first[0]);
            writeText(" and ");
            writeOptionName(problem.second[0]);
            writeText(" contradict each other");
            break;
        case CommandError::UnknownOption:
            writeText("Unknown option ");
            // One letter of a word of several: that letter alone.
            if (problem.letter != 0 && problem.word[2] != '\0') {
                writeOptionName(problem.letter);
            } else {
                writeText(problem.word);
            }
            break;
    }
    writeText("; ");
    writeOptionName(switchCharacter == '/' ? '?' : 'h');
    writeLine(" lists the options.");
}

}  // namespace vx
