#include "driver/command_line.h"

#include "console/console_text.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The letter of a one-letter option word, case ignored, or 0.
char optionLetter(const char* word) {
    return (word[1] != '\0' && word[2] == '\0') ? upperCase(word[1]) : '\0';
}

// Applies one option word (switch character included); 0 when unknown.
uint16_t applyOption(const char* word, char switchCharacter, RunOptions& options) {
    // The long spelling of help, as POSIX tools write it: --help.
    if (word[1] == switchCharacter && sameText(word + 2, "help")) {
        options.mode = RunMode::Help;
        return 1;
    }
    switch (optionLetter(word)) {
        case 'H':
        case '?': options.mode = RunMode::Help; return 1;
        case 'L': options.mode = RunMode::List; return 1;
        case 'T': options.mode = RunMode::Test; return 1;
        case 'Y': options.replace = ReplaceRule::Always; return 1;
        case 'N': options.replace = ReplaceRule::Never; return 1;
        case 'Q': options.quiet = true; return 1;
        default: return 0;
    }
}

}  // namespace

uint16_t makeTargetPrefix(const char* word, char* targetPrefix) {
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
    if (last != '\\' && last != ':') {
        if (length == TARGET_PREFIX_SIZE - 1) {
            targetPrefix[0] = '\0';
            return 0;
        }
        targetPrefix[length++] = '\\';
    }
    targetPrefix[length] = '\0';
    return 1;
}

uint16_t readCommandLine(RunOptions& options, char* targetPrefix) {
    options = RunOptions{RunMode::Extract, ReplaceRule::Ask, false};
    targetPrefix[0] = '\0';
    const char switchCharacter = dos::switchCharacter();
    for (uint16_t index = 0;; ++index) {
        const char* word = dos::commandWord(index);
        if (word == nullptr) return 1;
        if (word[0] == switchCharacter && word[1] == switchCharacter && word[2] == '\0') {
            // Options end here; a folder whose name begins like one may follow.
            word = dos::commandWord(static_cast<uint16_t>(index + 1));
            if (word == nullptr) return 1;
        } else if (word[0] == switchCharacter) {
            if (applyOption(word, switchCharacter, options)) continue;
            writeText("Unknown option ");
            writeText(word);
            writeText("; ");
            writeChar(static_cast<uint8_t>(switchCharacter));
            writeChar(static_cast<uint8_t>(switchCharacter == '/' ? '?' : 'h'));
            writeLine(" lists the options.");
            return 0;
        }
        if (!makeTargetPrefix(word, targetPrefix)) {
            writeLine("Directory name too long.");
            return 0;
        }
        return 1;
    }
}

}  // namespace vx
