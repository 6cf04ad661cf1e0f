#include "packer/adaptive_encoder.h"

#include <array>
#include <memory>

#include "expanders/adaptive_state.h"
#include "packer/rle_encoder.h"

namespace vx::pack {

namespace {

// Values go out least significant bit first, packed from bit 0 of each byte.
class BitWriter {
public:
    explicit BitWriter(size_t expectedBytes) { bytes_.reserve(expectedBytes); }

    size_t written() const { return bytes_.size(); }

    void put(uint32_t value, unsigned width) {
        pending_ |= value << used_;
        used_ += width;
        while (used_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(pending_));
            pending_ >>= 8;
            used_ -= 8;
        }
    }

    std::vector<uint8_t> finish() {
        if (used_ != 0) bytes_.push_back(static_cast<uint8_t>(pending_));
        used_ = 0;
        pending_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;
    unsigned used_ = 0;
};

int16_t literalItem(uint8_t byte) { return static_cast<int16_t>(-1 - byte); }

// (prefix item, byte) -> code for at most 7,935 strings in 65,536 slots, in
// open addressing; a slot the search passes is never left empty by a
// removal (the entries behind it move up), so no search stops short.
class StringMap {
public:
    StringMap() : slots_(SIZE) {}

    // The code of the string, or 0.
    uint16_t find(int16_t prefix, uint8_t byte) const {
        const uint32_t key = keyOf(prefix, byte);
        for (uint32_t i = home(prefix, byte);; i = (i + 1) & MASK) {
            const uint64_t s = slots_[i];
            if (static_cast<uint32_t>(s) == key) return static_cast<uint16_t>(s >> 32);
            if (s == 0) return 0;
        }
    }
    // Adds the string unless it is there already: it keeps its older code.
    void addIfNew(int16_t prefix, uint8_t byte, uint16_t code) {
        const uint32_t key = keyOf(prefix, byte);
        uint32_t i = home(key);
        for (; slots_[i] != 0; i = (i + 1) & MASK) {
            if (static_cast<uint32_t>(slots_[i]) == key) return;
        }
        slots_[i] = uint64_t{key} | uint64_t{code} << 32;
    }
    // Removes the string if code is what it names.
    void removeIf(int16_t prefix, uint8_t byte, uint16_t code) {
        const uint32_t key = keyOf(prefix, byte);
        uint32_t i = home(key);
        for (;; i = (i + 1) & MASK) {
            if (slots_[i] == 0) return;
            if (static_cast<uint32_t>(slots_[i]) == key) break;
        }
        if (static_cast<uint16_t>(slots_[i] >> 32) != code) return;
        // Each later entry of the cluster that the gap would cut off from
        // its home slot moves into the gap.
        for (uint32_t j = i;;) {
            j = (j + 1) & MASK;
            if (slots_[j] == 0) break;
            const uint32_t k = home(static_cast<uint32_t>(slots_[j]));
            const bool reachable = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (reachable) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = 0;
    }

private:
    static constexpr unsigned SIZE_BITS = 16;
    static constexpr uint32_t SIZE = 1u << SIZE_BITS;
    static constexpr uint32_t MASK = SIZE - 1;
    static constexpr std::array<uint32_t, 256> BYTE_MIX = [] {
        std::array<uint32_t, 256> mix{};
        for (uint32_t b = 0; b < 256; ++b) mix[b] = ((b + 1) * 2654435761u) >> (32 - SIZE_BITS);
        return mix;
    }();

    // The prefix moved to 0 to 8,191 above the byte, plus one: never 0.
    static uint32_t keyOf(int16_t prefix, uint8_t byte) {
        return (static_cast<uint32_t>(prefix + 256) << 8 | byte) + 1;
    }
    // The prefix laid over a scrambled byte: one exclusive or on the chain
    // from one byte's search to the next.
    static uint32_t home(int16_t prefix, uint8_t byte) {
        return (static_cast<uint32_t>(prefix + 256) ^ BYTE_MIX[byte]) & MASK;
    }
    static uint32_t home(uint32_t key) {
        const uint32_t k = key - 1;
        return home(static_cast<int16_t>((k >> 8) - 256), static_cast<uint8_t>(k));
    }

    // The low 32 bits the key, the high 32 the code; 0 is free.
    std::vector<uint64_t> slots_;
};

// The expander's dictionary, layout and history, changed exactly as the
// expander changes them for every item, plus a map from (prefix item, byte)
// to code for the greedy search. The map holds only the key each slot has
// now, so a string found through it from a literal is what the expander
// rebuilds from that code; slots cut off by a loop are never reached.
class AdaptiveDictionary {
public:
    explicit AdaptiveDictionary(AdaptiveEncoderStats& stats) : stats_(stats) {}

    struct Match {
        int16_t item;
        size_t length;
    };

    Match longestMatch(std::span<const uint8_t> data, size_t at) const {
        int16_t item = literalItem(data[at]);
        size_t length = 1;
        while (at + length < data.size()) {
            const uint16_t code = strings_.find(item, data[at + length]);
            if (code == 0) break;
            item = static_cast<int16_t>(code);
            ++length;
        }
        return {item, length};
    }

    void writeItem(int16_t item, uint8_t firstByte, BitWriter& bits) {
        writeValue(item, bits);
        for (int16_t k = item; k > 0; k = prefix_[k]) usage_[k] = USAGE_EXPANDED;
        if (previousCode_ != 0) {
            recordItem(item);
            decideMode();
            addEntry(firstByte);
        }
        previousCode_ = item;
    }

    // The items for every prefix of the longest string at at: items[n] for
    // the first n bytes (items[1] the literal). The result is the longest
    // string's length.
    size_t prefixItems(std::span<const uint8_t> data, size_t at, std::vector<int16_t>& items) const {
        int16_t item = literalItem(data[at]);
        size_t length = 1;
        items[1] = item;
        while (at + length < data.size()) {
            const uint16_t code = strings_.find(item, data[at + length]);
            if (code == 0) break;
            item = static_cast<int16_t>(code);
            items[++length] = item;
        }
        return length;
    }

    // Cost-aware flexible parsing: of the strings at at whose items are
    // items[1..longest], the length to take. Each is weighed with the
    // longest string after it, in bits per byte as the item layout now
    // stands; a shorter one is taken only when clearly cheaper than the
    // longest, since the entry it makes copies one held already.
    size_t lengthToTake(std::span<const uint8_t> data, size_t at, const std::vector<int16_t>& items,
                        size_t longest) const {
        const Match after = longestMatch(data, at + longest);
        const unsigned margin = flaggedMode_ ? FLAGGED_MARGIN : SHARED_MARGIN;
        // Bits per byte as a fraction, cross-multiplied: a shorter string must
        // beat the longest one's rate less the margin.
        uint64_t bestBits = uint64_t{cost(items[longest]) + cost(after.item)} * (100 - margin);
        uint64_t bestBytes = uint64_t{longest + after.length} * 100;
        size_t best = longest;
        const size_t shortest = longest > CANDIDATES ? longest - CANDIDATES : 1;
        for (size_t k = longest - 1; k >= shortest; --k) {
            const Match next = longestMatch(data, at + k);
            const uint64_t bits = uint64_t{cost(items[k]) + cost(next.item)} * 100;
            const uint64_t bytes = uint64_t{k + next.length} * 100;
            if (bits * bestBytes < bestBits * bytes) {
                best = k;
                bestBits = bits;
                bestBytes = bytes;
            }
        }
        return best;
    }

private:
    // In percent of the longest string's bits per byte, by layout.
    static constexpr unsigned FLAGGED_MARGIN = 15;
    static constexpr unsigned SHARED_MARGIN = 25;
    // The shorter strings weighed, at most: a bound on the time on long ones.
    static constexpr size_t CANDIDATES = 16;

    // An item's bits in the layout that now holds.
    unsigned cost(int16_t item) const {
        if (!flaggedMode_) return codeWidth_;
        return item < 0 ? 9 : 1 + codeWidth_;
    }

    void writeValue(int16_t item, BitWriter& bits) const {
        if (!flaggedMode_) {
            bits.put(static_cast<uint32_t>(item + static_cast<int16_t>(SHARED_CODE_OFFSET)),
                     codeWidth_);
        } else if (item < 0) {
            bits.put(0, 1);
            bits.put(static_cast<uint32_t>(-1 - item), 8);
        } else {
            bits.put(1, 1);
            bits.put(static_cast<uint32_t>(item), codeWidth_);
        }
    }

    void recordItem(int16_t item) {
        if (history_[historyIndex_] != 0) --codeCount_;
        history_[historyIndex_] = item > 0 ? 1 : 0;
        codeCount_ += history_[historyIndex_];
        if (++historyIndex_ == ITEM_HISTORY_LENGTH) historyIndex_ = 0;
    }

    void decideMode() {
        const bool flagged = codeCount_ < SHARED_MODE_THRESHOLD;
        if (flagged == flaggedMode_) return;
        flaggedMode_ = flagged;
        ++(flagged ? stats_.switchesToFlagged : stats_.switchesToShared);
        widthLimit_ = widthLimitFor(codeWidth_);
    }

    unsigned widthLimitFor(unsigned width) const {
        return (1u << width) - (flaggedMode_ ? 0 : SHARED_CODE_OFFSET);
    }

    void addEntry(uint8_t firstByte) {
        uint16_t entry;
        if (highestCode_ < ADAPTIVE_MAX_CODE) {
            entry = ++highestCode_;
            if (highestCode_ >= widthLimit_) widthLimit_ = widthLimitFor(++codeWidth_);
        } else {
            entry = recycleSlot();
            ++stats_.recycledEntries;
            // The slot's old string leaves the dictionary; entries built on
            // it stay, and now stand for strings built on its new one.
            strings_.removeIf(prefix_[entry], suffix_[entry], entry);
        }
        prefix_[entry] = previousCode_;
        suffix_[entry] = firstByte;
        usage_[entry] = USAGE_ASSIGNED;
        strings_.addIfNew(previousCode_, firstByte, entry);
    }

    uint16_t recycleSlot() {
        uint16_t k = recyclePosition_;
        uint16_t candidate = 0;
        unsigned smallest = 0x100;
        do {
            k = k == ADAPTIVE_MAX_CODE ? 1 : static_cast<uint16_t>(k + 1);
            if (usage_[k] < smallest) {
                smallest = usage_[k];
                candidate = k;
            }
            --usage_[k];
        } while (usage_[k] != 0 && k != recyclePosition_);
        recyclePosition_ = k;
        return candidate;
    }

    AdaptiveEncoderStats& stats_;
    StringMap strings_;
    std::array<int16_t, ADAPTIVE_SLOTS> prefix_{};
    std::array<uint8_t, ADAPTIVE_SLOTS> suffix_{};
    std::array<uint8_t, ADAPTIVE_SLOTS> usage_{};
    std::array<uint8_t, ITEM_HISTORY_LENGTH> history_{};
    unsigned codeWidth_ = 1;
    unsigned widthLimit_ = 2;
    bool flaggedMode_ = true;
    uint16_t highestCode_ = 0;
    int16_t previousCode_ = 0;
    uint16_t recyclePosition_ = 1;
    int codeCount_ = 0;
    uint16_t historyIndex_ = 0;
};

}  // namespace

std::vector<uint8_t> packMethod10(std::span<const uint8_t> data, AdaptiveEncoderStats* stats, Parsing parsing) {
    return packMethod10FromRuns(encodeRunLength(data), stats, nullptr, parsing);
}

std::vector<uint8_t> packMethod10FromRuns(std::span<const uint8_t> runs, AdaptiveEncoderStats* stats,
                                          TrialWatch* watch, Parsing parsing) {
    AdaptiveEncoderStats counted;
    auto dictionary = std::make_unique<AdaptiveDictionary>(counted);
    BitWriter bits(runs.size() / 2);
    const bool flexible = parsing == Parsing::Flexible;
    // A string is never longer than the entries it chains through, plus one.
    std::vector<int16_t> items(flexible ? ADAPTIVE_SLOTS + 1 : 0);
    size_t nextLook = TrialWatch::STEP;
    for (size_t at = 0; at < runs.size();) {
        if (watch != nullptr && at >= nextLook) {
            if (!watch->keepGoing(at, bits.written())) return {};
            nextLook = at + TrialWatch::STEP;
        }
        if (!flexible) {
            const auto match = dictionary->longestMatch(runs, at);
            dictionary->writeItem(match.item, runs[at], bits);
            at += match.length;
            continue;
        }
        const size_t longest = dictionary->prefixItems(runs, at, items);
        const size_t length =
            longest > 1 && at + longest < runs.size() ? dictionary->lengthToTake(runs, at, items, longest) : longest;
        dictionary->writeItem(items[length], runs[at], bits);
        at += length;
    }
    // No end item: the expander stops where the bytes end, and the zero bits
    // that fill the last byte, at most 7, never make a whole item (a literal
    // takes 9 bits with its flag, a code in the shared layout at least 9).
    if (stats != nullptr) *stats = counted;
    return bits.finish();
}

}  // namespace vx::pack
