// Texts between the shell's UTF-8 and the DOS character set (code page 437)
// in which a self-extracting file shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::pack {

// The code point that starts at text[at], moving at past it; -1 for bytes
// that are not UTF-8 (at then stands behind what was looked at).
int32_t nextCodePoint(std::string_view text, size_t& at);

// The DOS bytes of a UTF-8 text: "café ╔═╗" becomes 63 61 66 82 20 C9 CD BB.
// Throws CommandError naming the first character that has no DOS form, or
// the place where the text is not UTF-8.
std::string dosTextFromUtf8(std::string_view utf8);

// A DOS text for a listing, in UTF-8: a control byte, a backslash or a
// double quote becomes \xHH, so that nothing in it can act on the terminal
// and the quotes around it stay unambiguous.
std::string utf8FromDosText(std::string_view dos);

// A host name or text for a message: control characters (C0, DEL and C1)
// and bytes that are not UTF-8 become \xHH, so that a name cannot act on
// the terminal; everything else stays as it is.
std::string terminalSafe(std::string_view text);

}  // namespace vx::pack
