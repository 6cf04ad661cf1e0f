#include "packer/lzw_clear_search.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "packer/lzw_dictionary.h"
#include "packer/lzw_encoder.h"

namespace vx::pack {
namespace {

constexpr size_t NONE = std::numeric_limits<size_t>::max();
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

// The cheapest way found to a candidate clear: the clear lands at position,
// having cost bits from the start, the clear before it at candidate from.
struct Reached {
    size_t position = NONE;
    uint64_t bits = NEVER;
    size_t from = NONE;
};

}  // namespace

ClearPlan searchClearPoints(std::span<const uint8_t> data, unsigned maxWidth, TrialWatch* watch) {
    if (maxWidth < 9 || maxWidth > lzw::MAX_WIDTH) throw std::invalid_argument("LZW clear search width not 9 to 13");
    const size_t size = data.size();
    if (size == 0) return {};
    // Candidate m (1 and up) lies at or past m * CLEAR_SPACING; candidate 0
    // is the start.
    const size_t candidates = (size - 1) / CLEAR_SPACING + 1;
    std::vector<Reached> reached(candidates);
    reached[0] = {0, 0, NONE};
    Reached end;  // the data's end, with no clear
    constexpr size_t LOOK_BACK = SEARCH_REACH / CLEAR_SPACING;
    // Stretches followed past their reach may cover SEARCH_BEYOND_REACH
    // times the data in all, which bounds the time whatever the data.
    const uint64_t followBudget = uint64_t{SEARCH_BEYOND_REACH} * size;
    uint64_t followedPast = 0;

    lzw::Dictionary dictionary;
    lzw::DecoderCounters counters(maxWidth);
    // What the current stretch cost up to its offer to each candidate: an
    // estimate of what any fresh dictionary pays over as many candidates.
    std::vector<uint64_t> freshBits;
    for (size_t k = 0; k < candidates; ++k) {
        if (reached[k].position == NONE) continue;
        const size_t start = reached[k].position;
        const uint64_t base = reached[k].bits;
        if (watch != nullptr) watch->keepGoing(start, 0);
        // Greedy parsing from a fresh dictionary, as the encoder does it.
        dictionary.clear();
        counters.clear();
        freshBits.clear();
        const size_t first = start / CLEAR_SPACING + 1;
        size_t next = first;
        size_t codes = 0;
        uint64_t bits = 0;
        size_t filledAt = NONE;
        bool worthFollowing = true;
        size_t at = start;
        uint32_t slot = 0;
        while (at < size) {
            const size_t codeStart = at;
            unsigned code = data[at++];
            while (at < size) {
                const int longer = dictionary.find(code, data[at], slot);
                if (longer < 0) break;
                code = static_cast<unsigned>(longer);
                ++at;
            }
            bits += counters.codeWidth;
            ++codes;
            counters.afterCode();
            if (at == size) {
                if (base + bits < end.bits) end = {size, base + bits, k};
                break;
            }
            if (!counters.full()) {
                dictionary.add(slot, code, data[at], counters.nextFree);
            } else if (filledAt == NONE) {
                filledAt = at;
            }
            // A clear here would be the eighth code of its group (the width
            // changes only at multiples of eight codes): offered to each
            // candidate up to here that has had no offer from this stretch.
            if (codes % lzw::GROUP_CODES == lzw::GROUP_CODES - 1) {
                const uint64_t cleared = base + bits + counters.codeWidth;
                for (; next < candidates && next * CLEAR_SPACING <= at; ++next) {
                    freshBits.push_back(bits + counters.codeWidth);
                    // Worth following on while no stretch, fresh from a
                    // recent candidate, would seem to get here cheaper.
                    worthFollowing = cleared < reached[next].bits;
                    const size_t backMost = std::min({LOOK_BACK, freshBits.size(), next - k - 1});
                    for (size_t back = 1; worthFollowing && back <= backMost; ++back) {
                        const Reached& from = reached[next - back];
                        if (from.bits != NEVER && from.bits + freshBits[back - 1] <= cleared) worthFollowing = false;
                    }
                    if (cleared < reached[next].bits) reached[next] = {at, cleared, k};
                }
            }
            // Each stretch reaches at least one candidate, so that the end is
            // always reached. Past its reach, it goes on only while it seems
            // the cheapest way to the candidates it passes: that lets a
            // dictionary that keeps paying run on unbroken.
            if (next == first) continue;
            if (at - start < SEARCH_LONGEST && (filledAt == NONE || at - filledAt < SEARCH_REACH)) continue;
            if (!worthFollowing || followedPast >= followBudget) break;
            followedPast += at - codeStart;
        }
    }

    ClearPlan plan;
    plan.bytes = static_cast<size_t>((end.bits + 7) / 8);
    for (size_t k = end.from; k != 0; k = reached[k].from) plan.points.push_back(reached[k].position);
    std::reverse(plan.points.begin(), plan.points.end());
    return plan;
}

std::vector<uint8_t> packMethod8ClearingBySearch(std::span<const uint8_t> runs, unsigned maxWidth,
                                                 TrialWatch* watch) {
    const ClearPlan plan = searchClearPoints(runs, maxWidth, watch);
    return encodeLzwClearingAt(runs, maxWidth, plan.points, nullptr, watch, {static_cast<uint8_t>(maxWidth)});
}

std::vector<uint8_t> packMethod9ClearingBySearch(std::span<const uint8_t> data, TrialWatch* watch) {
    const ClearPlan plan = searchClearPoints(data, lzw::MAX_WIDTH, watch);
    return encodeLzwClearingAt(data, lzw::MAX_WIDTH, plan.points, nullptr, watch);
}

}  // namespace vx::pack
