// Member names for host files: what the record reader and the extractor
// accept, chosen the way DOS shortens long names.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vx::pack {

// Characters that DOS does not allow in a file name (besides blanks, control
// characters and the dot, which has its own place).
bool isDosForbidden(char c);

// Why name cannot be a DOS file name (1 to 8 characters, optionally a dot and
// 1 to 3 more, no blank, control, non-ASCII or forbidden character); empty
// when it can. Case is kept as it is.
std::string dosNameProblem(std::string_view name);

// Maps host file names (without their folder) to member names, in order,
// each one different from those handed out before: upper case; refused
// characters, blanks and all dots but the last replaced by '_'; a name too
// long for 8.3, or already taken, shortened to NAME~1.EXT, NAME~2.EXT...
class DosNameMapper {
public:
    std::string map(std::string_view hostName);
    // A name no member may take.
    void reserve(const std::string& name) { taken_.insert(name); }

private:
    bool isTaken(const std::string& name) const { return taken_.count(name) != 0; }
    std::set<std::string> taken_;
};

// text with its ASCII letters in upper case, as DOS keeps names.
std::string upperCase(std::string_view text);

// True when member is more than hostName in upper case, i.e. the user should
// be told about it.
bool isRealRenaming(std::string_view hostName, std::string_view member);

}  // namespace vx::pack
