// The one table of feedings the expander tests hand members over with: how
// the packed bytes come in chunks and how much room each call gets, under a
// name that the failure messages carry. A small member (a fixture of some
// hundred bytes) goes through every feeding; a large one (a corpus file, a
// fixture that fills the dictionaries) only through those that keep its
// calls to some hundred thousand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expander_harness.h"

namespace vx::test {

enum class MemberSize { Small, Large };

struct NamedFeeding {
    const char* name;
    Feeding feeding;
    bool smallOnly;  // a byte of room or a byte per call: too many calls for a large member
};

const std::vector<NamedFeeding>& feedingTable();

// The feedings that suit members of the size, in table order.
std::vector<NamedFeeding> feedingsFor(MemberSize size);

// body(feedingName, feeding) once per feeding that suits the size, traced
// by the feeding's name.
template <typename Body>
void forEachFeeding(MemberSize size, Body&& body) {
    for (const NamedFeeding& named : feedingsFor(size)) {
        SCOPED_TRACE(named.name);
        body(std::string(named.name), named.feeding);
    }
}

// body(c, feeding) for every case under every feeding that suits the size,
// traced by the case's name and the feeding's.
template <typename Case, typename Body>
void forCasesAndFeedings(MemberSize size, const std::vector<Case>& cases, Body&& body) {
    forEachFeeding(size, [&](const std::string&, const Feeding& feeding) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            body(c, feeding);
        }
    });
}

}  // namespace vx::test
