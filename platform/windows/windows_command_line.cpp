/*
 * Splits the UTF-16 command line into words converted to DOS characters, stored back to back with
 * their zeros in one fixed text buffer and indexed by a null-terminated pointer array.
 * splitCommandLine must run before commandLineWord or commandLineAsksRaw; each call starts over,
 * and a failed call leaves the words parsed so far.
 */
#include "platform/windows/windows_command_line.h"

#include <cstddef>

#include "platform/windows/windows_text.h"

namespace vx {

namespace {

constexpr size_t MAX_WORDS = 64;
constexpr size_t TEXT_SIZE = 4096;

char text[TEXT_SIZE];
const char* words[MAX_WORDS + 1];
size_t wordCount = 0;
bool raw = false;

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Behind the program's name, which takes no escapes: quoted up to the next
// quote, else up to a blank.
const wchar_t* skipProgramName(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && !isBlank(*line)) ++line;
    }
    return line;
}

char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isRawWord(const char* word) {
    if (word[0] != '/') return false;
    const char* rest = word[1] == '/' ? word + 2 : word + 1;
    return lowerCase(rest[0]) == 'r' && lowerCase(rest[1]) == 'a' && lowerCase(rest[2]) == 'w' &&
           rest[3] == '\0';
}

}  // namespace

bool splitCommandLine(const wchar_t* line) {
    wordCount = 0;
    raw = false;
    words[0] = nullptr;
    size_t used = 0;
    bool optionsEnded = false;
    const wchar_t* p = skipProgramName(line);
    while (true) {
        while (isBlank(*p)) ++p;
        if (*p == L'\0') break;
        // One word more than MAX_WORDS fails the whole split instead of being dropped.
        if (wordCount == MAX_WORDS) return false;
        char* word = text + used;
        size_t length = 0;
        bool quoted = false;
        auto put = [&](wchar_t unit) {
            // Keeps a byte for the word's zero: the word starts at used, so used + length + 1 must
            // stay below TEXT_SIZE.
            if (used + length + 1 >= TEXT_SIZE) return false;
            word[length++] = static_cast<char>(dosCharacterOf(unit));
            return true;
        };
        while (*p != L'\0' && (quoted || !isBlank(*p))) {
            if (*p == L'\\') {
                size_t slashes = 0;
                while (*p == L'\\') {
                    ++slashes;
                    ++p;
                }
                const bool quoteFollows = *p == L'"';
                // Backslashes escape only before a quote: four backslashes then a quote give two
                // backslashes and leave the quote to open or close; three give one backslash and a
                // literal quote.
                for (size_t i = 0; i < (quoteFollows ? slashes / 2 : slashes); ++i) {
                    if (!put(L'\\')) return false;
                }
                if (quoteFollows && slashes % 2 == 1) {
                    if (!put(L'"')) return false;
                    ++p;
                }
            } else if (*p == L'"') {
                // Inside quotes a doubled quote stands for one.
                if (quoted && p[1] == L'"') {
                    if (!put(L'"')) return false;
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                if (!put(*p)) return false;
                ++p;
            }
        }
        word[length] = '\0';
        used += length + 1;
        if (!optionsEnded) {
            // Only before the end of options: "-x" becomes "/x" and "--" becomes "//", which ends
            // them, so later words keep a leading '-'.
            if (word[0] == '-') word[0] = '/';
            if (word[0] == '/' && word[1] == '-') word[1] = '/';
            if (word[0] == '/' && word[1] == '/' && word[2] == '\0') optionsEnded = true;
            if (isRawWord(word)) {
                raw = true;
                // The raw word is dropped by giving its text space back and not storing it.
                used -= length + 1;
                continue;
            }
        }
        words[wordCount++] = word;
        words[wordCount] = nullptr;
    }
    return true;
}

const char* commandLineWord(uint16_t index) { return index < wordCount ? words[index] : nullptr; }

bool commandLineAsksRaw() { return raw; }

}  // namespace vx
