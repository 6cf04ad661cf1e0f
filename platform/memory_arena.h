// Emulated conventional memory: an arena of 16-byte paragraphs handed out in
// blocks that are addressed by 16-bit segments, with DOS's allocate (48h) and
// resize (4Ah). The block list is kept beside the arena, not inside it, so a
// stray write into a buffer cannot wreck the bookkeeping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

inline constexpr uint32_t ARENA_MAX_PARAGRAPHS = 40960;  // 640 KiB
// Segment of the arena's first paragraph; the last one is 0xAFFF.
inline constexpr uint16_t ARENA_BASE_SEGMENT = 0x1000;
// The program's block must at least hold its segment prefix.
inline constexpr uint32_t ARENA_MIN_PARAGRAPHS = 16;
inline constexpr size_t ARENA_MAX_BLOCKS = 64;

class MemoryArena {
public:
    // Starts afresh with paragraphs (clamped to the bounds above), all of
    // them owned by one block, the program's; returns its segment.
    uint16_t reset(uint32_t paragraphs);

    // The first free block that fits, lowest address first. On failure
    // error 8 and value the largest free block.
    DosResult allocate(uint16_t paragraphs);

    // Shrinks or grows the block that begins at segment. A grow that does
    // not fit fails with 8 and value the most the block could have; an
    // unknown segment fails with 9.
    DosResult resize(uint16_t segment, uint16_t paragraphs);

    // Offset 0 of segment, or nullptr outside the arena.
    uint8_t* address(uint16_t segment);

    uint32_t paragraphs() const { return totalParagraphs_; }

private:
    struct Block {
        uint32_t start;       // paragraphs from the arena's start
        uint32_t paragraphs;  // as asked; a block of 0 still takes up one
    };

    static uint32_t footprint(uint32_t paragraphs) { return paragraphs == 0 ? 1 : paragraphs; }
    // Where the free space in front of blocks_[index] begins (index ==
    // blockCount_: the space after the last block).
    uint32_t freeStartBefore(size_t index) const;
    uint32_t freeEndBefore(size_t index) const;
    uint32_t largestFree() const;

    alignas(16) uint8_t storage_[ARENA_MAX_PARAGRAPHS * 16];
    Block blocks_[ARENA_MAX_BLOCKS];  // in address order
    size_t blockCount_ = 0;
    uint32_t totalParagraphs_ = 0;
    bool used_ = false;
};

}  // namespace vx
