#include "tests/support/feeding_table.h"

namespace vx::test {

const std::vector<NamedFeeding>& feedingTable() {
    static const std::vector<NamedFeeding> table = {
        {"whole", wholeFeeding(), false},
        {"bytewise", bytewiseFeeding(), true},
        {"room 1", wholeFeeding(1), true},
        {"room 3", wholeFeeding(3), true},
        {"room 12", wholeFeeding(12), true},
        {"bytewise room 1", bytewiseFeeding(1), true},
        {"random tiny", randomFeeding(11, 5, 1, 7), true},
        // One packed byte per call holds at most one switch of the adaptive
        // layout, which the state between calls then shows.
        {"bytewise room 21", bytewiseFeeding(21), false},
        {"random", randomFeeding(3, 700, 1, 4096), false},
        {"little room", randomFeeding(41, 65535, 21, 64), false},
        {"small chunks", randomFeeding(42, 6, 21, 4096), false},
        {"room below a string", randomFeeding(43, 40, 1, 30), false},
    };
    return table;
}

std::vector<NamedFeeding> feedingsFor(MemberSize size) {
    std::vector<NamedFeeding> chosen;
    for (const NamedFeeding& named : feedingTable()) {
        if (size == MemberSize::Large && named.smallOnly) continue;
        chosen.push_back(named);
    }
    return chosen;
}

}  // namespace vx::test
