#include "packer/lzw_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "expanders/lzw_expander.h"
#include "packer/lzw_dictionary.h"
#include "packer/rle_encoder.h"

namespace vx::pack {
namespace {

using lzw::DecoderCounters;
using lzw::Dictionary;
using lzw::GroupWriter;
using lzw::GROUP_CODES;
using lzw::MAX_WIDTH;

class ClearMonitor {
public:
    explicit ClearMonitor(ClearRule rule) : rule_(rule) {}

    void restart(size_t inputAt, size_t bitsAt) {
        cycleInput_ = windowInput_ = inputAt;
        cycleBits_ = windowBits_ = bitsAt;
        watching_ = false;
    }
    // Called after every code once the dictionary is full.
    bool shouldClear(size_t inputAt, size_t bitsAt) {
        if (!watching_) {
            watching_ = true;
            windowInput_ = inputAt;
            windowBits_ = bitsAt;
            return false;
        }
        if (inputAt - windowInput_ < rule_.windowBytes) return false;
        const double window = double(inputAt - windowInput_) / double(bitsAt - windowBits_);
        const double cycle = double(inputAt - cycleInput_) / double(bitsAt - cycleBits_);
        windowInput_ = inputAt;
        windowBits_ = bitsAt;
        return window < cycle * (1.0 - rule_.margin);
    }

private:
    ClearRule rule_;
    size_t cycleInput_ = 0;
    size_t cycleBits_ = 0;
    size_t windowInput_ = 0;
    size_t windowBits_ = 0;
    bool watching_ = false;
};

// Flexible parsing. The string after a shorter one may reach farther than
// the string after the longest. Every prefix of a string the dictionary holds
// is in it too, so a shorter string makes the next entry a copy of one held
// already: while the dictionary grows, a shorter string has to reach
// REACH_GAIN bytes farther to pay for the entry it wastes; once it is full,
// the farthest reach wins. Only the longest CANDIDATES shorter strings are
// weighed, which bounds the time on long strings of runs.
constexpr size_t REACH_GAIN = 3;
constexpr size_t CANDIDATES = 16;

class StringSearch {
public:
    StringSearch(std::span<const uint8_t> data, const Dictionary& dictionary)
        : data_(data), dictionary_(dictionary) {}

    // The length of the longest string the dictionary holds at at.
    size_t longestAt(size_t at) const {
        unsigned code = data_[at];
        size_t length = 1;
        uint32_t slot = 0;
        while (at + length < data_.size()) {
            const int longer = dictionary_.find(code, data_[at + length], slot);
            if (longer < 0) break;
            code = static_cast<unsigned>(longer);
            ++length;
        }
        return length;
    }

    // Of the string at start, longest long and ending before the data's end,
    // the length to take.
    size_t lengthToTake(size_t start, size_t longest, bool dictionaryFull) const {
        const size_t longestReach = longest + longestAt(start + longest);
        size_t best = longest;
        size_t bestReach = longestReach;
        const size_t shortest = longest > CANDIDATES ? longest - CANDIDATES : 1;
        for (size_t k = longest - 1; k >= shortest; --k) {
            const size_t reach = k + longestAt(start + k);
            if (reach > bestReach) {
                best = k;
                bestReach = reach;
            }
        }
        const size_t needed = longestReach + (dictionaryFull ? 1 : REACH_GAIN);
        return bestReach >= needed ? best : longest;
    }

private:
    std::span<const uint8_t> data_;
    const Dictionary& dictionary_;
};

// The codes go behind what out holds.
// clearPoints, when given, replace the rule: a clear code at the first code
// boundary at or past each of them, full dictionary or not.
std::vector<uint8_t> encodeLzwWith(std::span<const uint8_t> data, unsigned maxWidth, ClearRule rule,
                                   Parsing parsing, LzwEncodeStats* stats, TrialWatch* watch,
                                   std::vector<uint8_t> out, const std::vector<size_t>* clearPoints = nullptr) {
    if (maxWidth > MAX_WIDTH) throw std::invalid_argument("LZW code width above 13");
    LzwEncodeStats counted;
    GroupWriter writer(out, data.size() / 2);
    DecoderCounters counters(maxWidth);
    Dictionary dictionary;
    ClearMonitor monitor(rule);
    size_t bits = 0;
    const bool flexible = parsing == Parsing::Flexible;
    const StringSearch search(data, dictionary);
    // The code of each prefix of the latest string, by length; a string is
    // never longer than the entries it chains through, plus one.
    std::vector<uint16_t> prefixCodes(flexible ? size_t{1} << MAX_WIDTH : 0);

    auto put = [&](unsigned code) {
        writer.put(code, counters.codeWidth);
        bits += counters.codeWidth;
        ++counted.codes;
        if (counters.codeWidth > counted.widestCode) counted.widestCode = counters.codeWidth;
    };

    const size_t size = data.size();
    size_t at = 0;
    uint32_t slot = 0;
    size_t nextLook = TrialWatch::STEP;
    size_t nextPoint = 0;
    while (at < size) {
        if (watch != nullptr && at >= nextLook) {
            if (!watch->keepGoing(at, writer.written())) return {};
            nextLook = at + TrialWatch::STEP;
        }
        const size_t start = at;
        unsigned code = data[at++];
        if (flexible) prefixCodes[1] = static_cast<uint16_t>(code);
        while (at < size) {
            const int longer = dictionary.find(code, data[at], slot);
            if (longer < 0) break;
            code = static_cast<unsigned>(longer);
            ++at;
            if (flexible) prefixCodes[at - start] = static_cast<uint16_t>(code);
        }
        // The next entry is new unless a shorter string is taken.
        bool newEntry = true;
        if (flexible && at < size && at - start > 1) {
            const size_t length = search.lengthToTake(start, at - start, counters.full());
            if (length < at - start) {
                code = prefixCodes[length];
                at = start + length;
                newEntry = false;
            }
        }
        if (counters.full()) ++counted.codesWithFullDictionary;
        put(code);
        if (counters.afterCode()) writer.endGroup();
        if (at == size) break;
        bool clearNow = false;
        if (clearPoints != nullptr) {
            while (nextPoint < clearPoints->size() && (*clearPoints)[nextPoint] <= at) {
                clearNow = true;
                ++nextPoint;
            }
        }
        // The decoder makes this entry at the next code: this code followed
        // by the first byte of the next string, whose search ended on slot.
        if (!counters.full()) {
            if (newEntry && !clearNow) dictionary.add(slot, code, data[at], counters.nextFree);
            if (!clearNow) continue;
        }
        if (clearPoints == nullptr ? maxWidth >= 9 && monitor.shouldClear(at, bits) : clearNow) {
            // As the eighth code of its group, a clear cuts nothing short.
            if (writer.inGroup() && writer.codesInGroup() != GROUP_CODES - 1) ++counted.clearsMidGroup;
            put(vx::CLEAR_CODE);
            ++counted.clears;
            writer.endGroup();
            counters.clear();
            dictionary.clear();
            monitor.restart(at, bits);
        }
    }
    writer.finish();
    if (stats != nullptr) *stats = counted;
    return out;
}

}  // namespace

std::vector<uint8_t> encodeLzw(std::span<const uint8_t> data, unsigned maxWidth,
                               LzwEncodeStats* stats, TrialWatch* watch) {
    return encodeLzwWith(data, maxWidth, ClearRule{}, Parsing::Greedy, stats, watch, {});
}

std::vector<uint8_t> packMethod8(std::span<const uint8_t> data, unsigned maxWidth) {
    if (maxWidth > MAX_WIDTH) throw std::invalid_argument("LZW code width above 13");
    return packMethod8FromRuns(encodeRunLength(data), maxWidth);
}

std::vector<uint8_t> packMethod8FromRuns(std::span<const uint8_t> runs, unsigned maxWidth, TrialWatch* watch,
                                         Parsing parsing, ClearRule clears) {
    if (maxWidth > MAX_WIDTH) throw std::invalid_argument("LZW code width above 13");
    return encodeLzwWith(runs, maxWidth, clears, parsing, nullptr, watch, {static_cast<uint8_t>(maxWidth)});
}

std::vector<uint8_t> packMethod9(std::span<const uint8_t> data, TrialWatch* watch, Parsing parsing,
                                 ClearRule clears) {
    return encodeLzwWith(data, MAX_WIDTH, clears, parsing, nullptr, watch, {});
}

std::vector<uint8_t> encodeLzwClearingAt(std::span<const uint8_t> data, unsigned maxWidth,
                                         const std::vector<size_t>& clearPoints, LzwEncodeStats* stats,
                                         TrialWatch* watch, std::vector<uint8_t> out) {
    return encodeLzwWith(data, maxWidth, ClearRule{}, Parsing::Greedy, stats, watch, std::move(out), &clearPoints);
}

}  // namespace vx::pack
