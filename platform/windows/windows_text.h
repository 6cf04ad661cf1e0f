// The program's text is DOS characters (code page 437); Windows names and
// its command line are UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Room for a path in UTF-16: the core's paths stay within 128 bytes.
inline constexpr size_t WIDE_PATH_SIZE = 260;

// The UTF-16 form of a NUL-terminated DOS text; false when it does not fit
// size characters with its NUL.
bool widenDosText(const char* text, wchar_t* out, size_t size);

// The DOS character for a UTF-16 unit: '?' for one that code page 437
// lacks, a character that no Windows name can hold.
uint8_t dosCharacterOf(wchar_t unit);

// The DOS form of a UTF-16 text, each character that code page 437 lacks as
// '?'; false when it does not fit size bytes with its NUL.
bool narrowToDosText(const wchar_t* text, char* out, size_t size);

}  // namespace vx
