#include "packer/lzw_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "expanders/lzw_expander.h"
#include "packer/rle_encoder.h"

namespace vx::pack {
namespace {

constexpr unsigned MAX_WIDTH = 13;
constexpr unsigned GROUP_CODES = 8;

// The decoder's counters, kept in step with it code by code, so that every
// code is written at the width the decoder will read it with.
struct DecoderCounters {
    unsigned maxWidth;
    unsigned tableLimit;
    unsigned nextFree = 256;
    unsigned codeWidth = 9;
    unsigned maxCode = 511;

    explicit DecoderCounters(unsigned width) : maxWidth(width), tableLimit(1u << width) {}

    void clear() {
        nextFree = 256;
        codeWidth = 9;
        maxCode = 511;
    }
    bool full() const { return nextFree >= tableLimit; }
    // The decoder makes an entry for every code but a clear; true when the
    // width grew, which ends the group.
    bool afterCode() {
        if (full()) return false;
        ++nextFree;
        if (nextFree <= maxCode) return false;
        ++codeWidth;
        maxCode = codeWidth == maxWidth ? tableLimit : (1u << codeWidth) - 1;
        return true;
    }
};

// Writes codes into groups of eight, each group as many bytes as its codes
// are bits wide, through a 64-bit accumulator.
class GroupWriter {
public:
    // Writes behind what out holds; expectedBytes: room to make at first.
    GroupWriter(std::vector<uint8_t>& out, size_t expectedBytes) : out_(out) {
        const size_t start = out_.size();
        out_.resize(start + expectedBytes + ROOM);
        at_ = out_.data() + start;
    }

    void put(unsigned code, unsigned width) {
        // A code with the padding of its group never needs more than ROOM.
        if (static_cast<size_t>(out_.data() + out_.size() - at_) < ROOM) grow();
        if (codesInGroup_ == 0) groupWidth_ = width;
        pending_ |= uint64_t{code} << used_;
        used_ += width;
        if (used_ >= 32) flushWhole();
        if (++codesInGroup_ == GROUP_CODES) codesInGroup_ = 0;
    }
    // The decoder skips the rest of the group after a clear code or a width
    // change: the group keeps its full length, padded with zero bits.
    void endGroup() {
        if (codesInGroup_ == 0) return;
        skipBits(size_t{GROUP_CODES - codesInGroup_} * groupWidth_);
        codesInGroup_ = 0;
    }
    bool inGroup() const { return codesInGroup_ != 0; }
    size_t written() const { return static_cast<size_t>(at_ - out_.data()); }
    // The last group keeps only the bytes its codes reach: the decoder reads
    // every code that fits whole in the bytes it gets, and ceil(k·w/8) bytes
    // leave fewer than w bits of padding, so no further code fits.
    void finish() {
        flushWhole();
        if (used_ != 0) *at_++ = static_cast<uint8_t>(pending_);
        pending_ = 0;
        used_ = 0;
        codesInGroup_ = 0;
        out_.resize(static_cast<size_t>(at_ - out_.data()));
    }

private:
    static constexpr size_t ROOM = 64;

    void grow() {
        const auto written = static_cast<size_t>(at_ - out_.data());
        out_.resize(out_.size() * 2);
        at_ = out_.data() + written;
    }
    void flushWhole() {
        while (used_ >= 8) {
            *at_++ = static_cast<uint8_t>(pending_);
            pending_ >>= 8;
            used_ -= 8;
        }
    }
    void skipBits(size_t bits) {
        while (bits != 0) {
            const auto step = static_cast<unsigned>(std::min<size_t>(bits, 32));
            used_ += step;
            bits -= step;
            flushWhole();
        }
    }

    std::vector<uint8_t>& out_;
    uint8_t* at_;
    uint64_t pending_ = 0;
    unsigned used_ = 0;
    unsigned groupWidth_ = 9;
    unsigned codesInGroup_ = 0;
};

// Entries (prefix code, byte) -> code in open addressing, at most 8,192 of
// them in 65,536 slots: at an eighth full a search rarely takes a second
// probe. Each slot
// carries the generation it was made in; a clear starts a new generation, so
// slots of older ones read as free and the table is not wiped at each clear.
class Dictionary {
public:
    Dictionary() : slots_(SIZE) {}

    // The entry's code, or -1 with slot set to where it would go.
    int find(unsigned prefix, uint8_t byte, uint32_t& slot) const {
        const uint32_t key = keyOf(prefix, byte);
        for (slot = indexOf(prefix, byte);; slot = (slot + 1) & MASK) {
            const uint64_t s = slots_[slot];
            if (static_cast<uint32_t>(s) == key) return static_cast<int>(s >> 32);
            if ((static_cast<uint32_t>(s) >> KEY_BITS) != generation_) return -1;
        }
    }
    void add(uint32_t slot, unsigned prefix, uint8_t byte, unsigned code) {
        slots_[slot] = uint64_t{keyOf(prefix, byte)} | uint64_t{code} << 32;
    }
    void clear() {
        if (++generation_ < GENERATIONS) return;
        std::fill(slots_.begin(), slots_.end(), 0);
        generation_ = 1;
    }

private:
    static constexpr unsigned SIZE_BITS = 16;
    static constexpr uint32_t SIZE = 1u << SIZE_BITS;
    static constexpr uint32_t MASK = SIZE - 1;
    // A key: prefix (13 bits) and byte below, the generation above.
    static constexpr unsigned KEY_BITS = 21;
    static constexpr uint32_t GENERATIONS = 1u << (32 - KEY_BITS);

    uint32_t keyOf(unsigned prefix, uint8_t byte) const {
        return generation_ << KEY_BITS | prefix << 8 | byte;
    }
    // The prefix laid over a scrambled byte: only an exclusive or on the
    // chain from one byte's search to the next, and every byte's entries
    // spread over the whole table.
    static uint32_t indexOf(unsigned prefix, uint8_t byte) { return (prefix ^ BYTE_MIX[byte]) & MASK; }
    static constexpr std::array<uint32_t, 256> BYTE_MIX = [] {
        std::array<uint32_t, 256> mix{};
        for (uint32_t b = 0; b < 256; ++b) mix[b] = ((b + 1) * 2654435761u) >> (32 - SIZE_BITS);
        return mix;
    }();

    // The low 32 bits the key, the high 32 the code; 0 is free (generation 0
    // is never current).
    std::vector<uint64_t> slots_;
    uint32_t generation_ = 1;
};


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
std::vector<uint8_t> encodeLzwWith(std::span<const uint8_t> data, unsigned maxWidth, ClearRule rule,
                                   Parsing parsing, LzwEncodeStats* stats, TrialWatch* watch,
                                   std::vector<uint8_t> out) {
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
        // The decoder makes this entry at the next code: this code followed
        // by the first byte of the next string, whose search ended on slot.
        if (!counters.full()) {
            if (newEntry) dictionary.add(slot, code, data[at], counters.nextFree);
            continue;
        }
        if (maxWidth >= 9 && monitor.shouldClear(at, bits)) {
            if (writer.inGroup()) ++counted.clearsMidGroup;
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

}  // namespace vx::pack
