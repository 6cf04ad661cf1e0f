// The command line as Windows programs split it, in DOS characters.
#pragma once

#include <cstdint>

namespace vx {

// Splits the UTF-16 command line (GetCommandLineW's) into words after the
// program's name, by the rules of the C runtime: blanks and tabs part words,
// double quotes group, backslashes escape a quote only. Options may begin
// with '-' or '/': up to and including the word that ends the options
// ("--" or "//"), a leading '-' becomes the switch character '/'. The word
// --raw (or /raw) is taken out and asks for the console's DOS bytes.
// Returns false when the line has more words or text than fit.
bool splitCommandLine(const wchar_t* line);

// The words from 0 on; nullptr behind the last.
const char* commandLineWord(uint16_t index);

// Whether the line asked for the DOS bytes on the console.
bool commandLineAsksRaw();

}  // namespace vx
