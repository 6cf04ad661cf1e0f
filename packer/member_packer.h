// Packs one member's bytes by a chosen method, or by every method to find
// the smallest.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vx::pack {

// `auto`, or one method.
struct MethodChoice {
    bool automatic = true;
    uint8_t method = 0;
};

// "auto", "2", "3", "8", "9" or "10"; none otherwise.
std::optional<MethodChoice> parseMethodChoice(std::string_view text);

struct PackedMember {
    uint8_t method;
    std::vector<uint8_t> packed;
};

// How hard to look for the smallest packing.
enum class Effort {
    Normal,  // greedy parsing; method 8 at 13-bit codes only
    Best,    // flexible parsing and other clear rules too (about ten times
             // slower); method 8 or 9, when chosen, with clears placed by
             // search too, and method 8 at every code width
};

// The packed bytes of data by method (2, 3, 8 with 13-bit codes, 9 or 10).
std::vector<uint8_t> packWithMethod(uint8_t method, std::span<const uint8_t> data);

// Told, now and then while a large member is packed, which share of the
// packing is done (0 to 1).
using ProgressReport = std::function<void(double share)>;

// What choice allows, smallest first; among equal sizes the lower method
// first, so that the simplest expansion wins a tie. Only the smallest few
// are kept, and the stored packing when the choice allows it, as a last
// resort should the others fail their check. The trials run on every core;
// a trial stops once it is larger than one already finished, and when a
// sample of the data packs to nothing smaller the dictionary methods are
// not tried in automatic choice. The result is the same on any number of
// cores.
std::vector<PackedMember> packCandidates(std::span<const uint8_t> data, MethodChoice choice,
                                         Effort effort = Effort::Normal, const ProgressReport& report = {});

}  // namespace vx::pack
