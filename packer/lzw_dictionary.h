// The LZW encoder's dictionary and its copy of the decoder's counters,
// shared by the encoder and the search for where its clear codes go.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::pack::lzw {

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
    unsigned codesInGroup() const { return codesInGroup_; }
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
// them in 2^SIZE_BITS slots: in 65,536, at an eighth full, a search rarely
// takes a second probe. Each slot
// carries the generation it was made in; a clear starts a new generation, so
// slots of older ones read as free and the table is not wiped at each clear.
template <unsigned SIZE_BITS>
class BasicDictionary {
public:
    BasicDictionary() : slots_(SIZE) {}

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

using Dictionary = BasicDictionary<16>;

}  // namespace vx::pack::lzw
