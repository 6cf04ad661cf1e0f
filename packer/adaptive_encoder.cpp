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

// The expander's dictionary, layout and history, changed exactly as the
// expander changes them for every item, plus a map from (prefix item, byte)
// to code for the greedy search. The map holds only the key each slot has
// now, so a string found through it from a literal is what the expander
// rebuilds from that code; slots cut off by a loop are never reached.
class AdaptiveDictionary {
public:
    explicit AdaptiveDictionary(AdaptiveEncoderStats& stats)
        : stats_(stats), children_(size_t{8192} * 256, 0) {}

    struct Match {
        int16_t item;
        size_t length;
    };

    Match longestMatch(std::span<const uint8_t> data, size_t at) const {
        int16_t item = literalItem(data[at]);
        size_t length = 1;
        while (at + length < data.size()) {
            const uint16_t code = children_[key(item, data[at + length])];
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

    void writeEnd(BitWriter& bits) { writeValue(END_CODE, bits); }

private:
    static size_t key(int16_t prefix, uint8_t byte) {
        return static_cast<size_t>(prefix + 256) * 256 + byte;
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
            uint16_t& old = children_[key(prefix_[entry], suffix_[entry])];
            if (old == entry) old = 0;
        }
        prefix_[entry] = previousCode_;
        suffix_[entry] = firstByte;
        usage_[entry] = USAGE_ASSIGNED;
        // A string already held keeps its older code.
        uint16_t& slot = children_[key(previousCode_, firstByte)];
        if (slot == 0) slot = entry;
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
    std::vector<uint16_t> children_;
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

std::vector<uint8_t> packMethod10(std::span<const uint8_t> data, AdaptiveEncoderStats* stats) {
    return packMethod10FromRuns(encodeRunLength(data), stats);
}

std::vector<uint8_t> packMethod10FromRuns(std::span<const uint8_t> runs, AdaptiveEncoderStats* stats,
                                          std::atomic<size_t>* position) {
    AdaptiveEncoderStats counted;
    auto dictionary = std::make_unique<AdaptiveDictionary>(counted);
    BitWriter bits;
    // Input bytes between two reports of the position.
    constexpr size_t PROGRESS_STEP = size_t{1} << 16;
    size_t nextReport = PROGRESS_STEP;
    for (size_t at = 0; at < runs.size();) {
        if (position != nullptr && at >= nextReport) {
            position->store(at, std::memory_order_relaxed);
            nextReport = at + PROGRESS_STEP;
        }
        const auto match = dictionary->longestMatch(runs, at);
        dictionary->writeItem(match.item, runs[at], bits);
        at += match.length;
    }
    dictionary->writeEnd(bits);
    if (stats != nullptr) *stats = counted;
    return bits.finish();
}

}  // namespace vx::pack
