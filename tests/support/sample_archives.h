// Small archives that the stub tests of every host run alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

// A text, a good member, a member whose CRC fails, bytes that are no record,
// then one more member and the end.
std::vector<uint8_t> damagedArchive(const std::string& text);

// OLD.TXT (for a file that already exists) and B.TXT.
std::vector<uint8_t> twoFiles();

}  // namespace vx::test
