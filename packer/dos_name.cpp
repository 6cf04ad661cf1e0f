#include "packer/dos_name.h"

#include <cstring>
#include <stdexcept>

#include "driver/archive_format.h"
#include "driver/record_reader.h"
#include "driver/unsafe_names.h"
#include "packer/dos_text.h"

namespace vx::pack {

namespace {

constexpr size_t BASE_LIMIT = 8;
constexpr size_t EXTENSION_LIMIT = 3;

bool isPrintable(unsigned char c) { return c > 0x20 && c < 0x7F; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Latin letters with accents as the letters DOS names can hold, upper case:
// U+00C0 to U+00FF, then U+0100 to U+017F; '*' marks the ligatures and
// '_' what is no letter.
constexpr std::string_view LATIN_1_BASES = "AAAAAA*CEEEEIIIIDNOOOOO_OUUUUY**AAAAAA*CEEEEIIIIDNOOOOO_OUUUUY*Y";
constexpr std::string_view LATIN_EXTENDED_A_BASES =
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII**JJKKKLLLLLLLLLLNNNNNNNNNOOOOOO**RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
static_assert(LATIN_1_BASES.size() == 0x40 && LATIN_EXTENDED_A_BASES.size() == 0x80);

// What stands for the character in a DOS name: its base letters, nothing for
// a combining accent (it belongs to the letter before it), else "_".
std::string_view dosLettersFor(int32_t code) {
    if (code >= 0x300 && code <= 0x36F) return {};
    char base = '_';
    if (code >= 0xC0 && code <= 0xFF) base = LATIN_1_BASES[static_cast<size_t>(code - 0xC0)];
    if (code >= 0x100 && code <= 0x17F) base = LATIN_EXTENDED_A_BASES[static_cast<size_t>(code - 0x100)];
    static constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (base == '_') return "_";
    if (base != '*') return LETTERS.substr(static_cast<size_t>(base - 'A'), 1);
    switch (code) {
        case 0xC6: case 0xE6: return "AE";
        case 0xDE: case 0xFE: return "TH";
        case 0xDF: return "SS";
        case 0x132: case 0x133: return "IJ";
        default: return "OE";  // U+0152, U+0153
    }
}

// One character per host character: a letter with an accent becomes its
// base letter (café becomes CAFE), another multi-byte UTF-8 sequence a
// single '_', not one per byte.
std::string sanitise(std::string_view hostName) {
    std::string out;
    for (size_t i = 0; i < hostName.size();) {
        const auto c = static_cast<unsigned char>(hostName[i]);
        if (c >= 0x80) {
            size_t next = i;
            const int32_t code = nextCodePoint(hostName, next);
            if (code >= 0) {
                out += dosLettersFor(code);
                i = next;
                continue;
            }
            // Not UTF-8: a lead byte and the continuation bytes behind it
            // are one character.
            out.push_back('_');
            ++i;
            while (c >= 0xC0 && i < hostName.size() &&
                   (static_cast<unsigned char>(hostName[i]) & 0xC0) == 0x80) {
                ++i;
            }
            continue;
        }
        if (c == '.') {
            out.push_back('.');
        } else if (!isPrintable(c) || isDosForbidden(static_cast<char>(c))) {
            out.push_back('_');
        } else {
            out.push_back(upper(static_cast<char>(c)));
        }
        ++i;
    }
    return out;
}

std::string joined(std::string_view base, std::string_view extension) {
    std::string name(base);
    if (!extension.empty()) {
        name.push_back('.');
        name.append(extension);
    }
    return name;
}

void checkCarriable(const std::string& name) {
    MemberHeader header{};
    header.marker = MEMBER_MARKER;
    header.method = METHOD_STORED;
    std::memcpy(header.name, name.data(), std::min(name.size(), size_t{MEMBER_NAME_SIZE}));
    if (name.size() >= MEMBER_NAME_SIZE || !isMemberHeaderPlausible(header) ||
        isUnsafeName(name.c_str())) {
        throw std::logic_error("member name the extractor would refuse: " + name);
    }
}

}  // namespace

bool isDosForbidden(char c) { return isRefusedNameCharacter(c) != 0; }

std::string dosNameProblem(std::string_view name) {
    if (name.empty()) return "the name is empty";
    for (const char c : name) {
        if (!isPrintable(static_cast<unsigned char>(c))) {
            return "it holds a blank, a control character or a character outside ASCII";
        }
        if (isDosForbidden(c)) {
            return std::string("DOS does not allow the character '") + c + "' in a file name";
        }
    }
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty()) return "nothing stands in front of the dot";
    if (isDeviceName(std::string(name).c_str())) return "DOS gives that name to a device";
    if (base.size() > BASE_LIMIT) return "more than 8 characters stand in front of the dot";
    if (dot == std::string_view::npos) return {};
    const std::string_view extension = name.substr(dot + 1);
    if (extension.find('.') != std::string_view::npos) return "it has more than one dot";
    if (extension.empty()) return "nothing follows the dot";
    if (extension.size() > EXTENSION_LIMIT) return "more than 3 characters follow the dot";
    return {};
}

std::string DosNameMapper::map(std::string_view hostName) {
    std::string name = sanitise(hostName);
    // Only the last dot separates the extension; a leading one (a hidden
    // file) does not.
    const size_t dot = name.rfind('.');
    std::string base = name;
    std::string extension;
    if (dot != std::string::npos && dot != 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    for (char& c : base) {
        if (c == '.') c = '_';
    }
    if (base.empty()) base.assign(1, '_');
    // A device's name, with any extension, would never reach the disk.
    if (isDeviceName(base.c_str())) base.push_back('_');

    bool shortened = base.size() > BASE_LIMIT || extension.size() > EXTENSION_LIMIT;
    if (extension.size() > EXTENSION_LIMIT) extension.resize(EXTENSION_LIMIT);
    std::string chosen = joined(base, extension);
    if (shortened || isTaken(chosen)) {
        for (unsigned n = 1;; ++n) {
            std::string tail(1, '~');
            tail += std::to_string(n);
            if (tail.size() >= BASE_LIMIT) throw std::runtime_error("no free short name for " + name);
            chosen = joined(base.substr(0, BASE_LIMIT - tail.size()) + tail, extension);
            if (!isTaken(chosen)) break;
        }
    }
    checkCarriable(chosen);
    taken_.insert(chosen);
    return chosen;
}

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upper(c);
    return result;
}

bool isRealRenaming(std::string_view hostName, std::string_view member) {
    if (hostName.size() != member.size()) return true;
    for (size_t i = 0; i < hostName.size(); ++i) {
        if (upper(hostName[i]) != member[i]) return true;
    }
    return false;
}

}  // namespace vx::pack
