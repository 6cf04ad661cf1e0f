/*
 * Hands out paragraphs of one fixed storage array through a list of blocks sorted by start; the
 * gaps between neighbouring blocks, and after the last, are the free space. reset must come first:
 * it makes one block owning every paragraph, so allocate fails until the program shrinks that
 * block with resize.
 */
#include "platform/memory_arena.h"

#include <cstring>

namespace vx {

uint16_t MemoryArena::reset(uint32_t paragraphs) {
    // Memory handed out before is cleared, so each start sees the same
    // arena; the first start finds it zeroed and untouched.
    if (used_) std::memset(storage_, 0, static_cast<size_t>(totalParagraphs_) * 16);
    used_ = true;
    if (paragraphs < ARENA_MIN_PARAGRAPHS) paragraphs = ARENA_MIN_PARAGRAPHS;
    if (paragraphs > ARENA_MAX_PARAGRAPHS) paragraphs = ARENA_MAX_PARAGRAPHS;
    totalParagraphs_ = paragraphs;
    blocks_[0] = {0, paragraphs};
    blockCount_ = 1;
    return ARENA_BASE_SEGMENT;
}

uint32_t MemoryArena::freeStartBefore(size_t index) const {
    if (index == 0) return 0;
    const Block& previous = blocks_[index - 1];
    return previous.start + footprint(previous.paragraphs);
}

uint32_t MemoryArena::freeEndBefore(size_t index) const {
    return index == blockCount_ ? totalParagraphs_ : blocks_[index].start;
}

uint32_t MemoryArena::largestFree() const {
    uint32_t largest = 0;
    for (size_t i = 0; i <= blockCount_; ++i) {
        // Index i covers the gap in front of block i, and i == blockCount_ the tail. Example:
        // total 100, blocks at 0 (16 paragraphs) and 40 (10): gaps 0, 24 and 50.
        const uint32_t size = freeEndBefore(i) - freeStartBefore(i);
        if (size > largest) largest = size;
    }
    return largest;
}

DosResult MemoryArena::allocate(uint16_t paragraphs) {
    const uint32_t needed = footprint(paragraphs);
    if (blockCount_ < ARENA_MAX_BLOCKS) {
        for (size_t i = 0; i <= blockCount_; ++i) {
            const uint32_t start = freeStartBefore(i);
            if (freeEndBefore(i) - start < needed) continue;
            // Shifts the later entries up one so the list stays in address order; the first gap
            // that fits wins.
            std::memmove(&blocks_[i + 1], &blocks_[i], (blockCount_ - i) * sizeof(Block));
            blocks_[i] = {start, paragraphs};
            ++blockCount_;
            return {DOS_OK, static_cast<uint16_t>(ARENA_BASE_SEGMENT + start)};
        }
    }
    return {DOS_INSUFFICIENT_MEMORY, static_cast<uint16_t>(largestFree())};
}

DosResult MemoryArena::resize(uint16_t segment, uint16_t paragraphs) {
    for (size_t i = 0; i < blockCount_; ++i) {
        Block& block = blocks_[i];
        if (ARENA_BASE_SEGMENT + block.start != segment) continue;
        // A block grows only into the gap up to the next block or the arena's end; it never moves.
        const uint32_t most = freeEndBefore(i + 1) - block.start;
        if (footprint(paragraphs) > most) {
            return {DOS_INSUFFICIENT_MEMORY, static_cast<uint16_t>(most)};
        }
        block.paragraphs = paragraphs;
        return {DOS_OK, segment};
    }
    return {DOS_INVALID_BLOCK, 0};
}

uint8_t* MemoryArena::address(uint16_t segment) {
    if (segment < ARENA_BASE_SEGMENT) return nullptr;
    const uint32_t paragraph = segment - ARENA_BASE_SEGMENT;
    if (paragraph >= totalParagraphs_) return nullptr;
    return storage_ + static_cast<size_t>(paragraph) * 16;
}

}  // namespace vx
