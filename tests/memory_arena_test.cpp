// The emulated conventional memory: the program's block owns everything at
// start, allocation takes the first free block that fits, resizing shrinks
// and grows in place, and a refusal tells the largest size to be had.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dos_calls.h"
#include "platform/host_platform.h"
#include "platform/memory_arena.h"

namespace vx {
namespace {

MemoryArena arena;  // 640 KiB: static, like the host layer's own

constexpr uint16_t BASE = ARENA_BASE_SEGMENT;

TEST(MemoryArena, TheProgramBlockOwnsEverythingUntilItShrinks) {
    const uint16_t program = arena.reset(DEFAULT_ARENA_PARAGRAPHS);
    EXPECT_EQ(program, BASE);
    for (const uint16_t asked : {uint16_t{1}, uint16_t{0xFFFF}}) {
        const DosResult refused = arena.allocate(asked);
        EXPECT_EQ(refused.error, DOS_INSUFFICIENT_MEMORY);
        EXPECT_EQ(refused.value, 0);
    }

    // As the program starts: keep 0x400 paragraphs, then take the blocks.
    ASSERT_EQ(arena.resize(program, 0x400).error, DOS_OK);
    const DosResult largest = arena.allocate(0xFFFF);
    EXPECT_EQ(largest.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(largest.value, 40960 - 0x400);
    const DosResult state = arena.allocate(2514);
    ASSERT_EQ(state.error, DOS_OK);
    EXPECT_EQ(state.value, BASE + 0x400);
    const DosResult input = arena.allocate(100);
    ASSERT_EQ(input.error, DOS_OK);
    EXPECT_EQ(input.value, BASE + 0x400 + 2514);
    EXPECT_EQ(arena.allocate(0xFFFF).value, 40960 - 0x400 - 2514 - 100);
}

TEST(MemoryArena, ResizeGrowsIntoFreeSpaceOnlyAndReportsTheMost) {
    const uint16_t program = arena.reset(1000);
    ASSERT_EQ(arena.resize(program, 100).error, DOS_OK);
    const uint16_t first = arena.allocate(200).value;   // 100..299
    const uint16_t second = arena.allocate(300).value;  // 300..599, then 400 free
    ASSERT_EQ(second, BASE + 300);

    ASSERT_EQ(arena.resize(first, 50).error, DOS_OK);  // 150..299 now free
    const DosResult tooBig = arena.resize(first, 201);
    EXPECT_EQ(tooBig.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(tooBig.value, 200);
    EXPECT_EQ(arena.resize(first, 200).error, DOS_OK);
    ASSERT_EQ(arena.resize(first, 50).error, DOS_OK);

    // First fit: the gap in front of the second block, then the space behind.
    EXPECT_EQ(arena.allocate(150).value, BASE + 150);
    EXPECT_EQ(arena.allocate(1).value, BASE + 600);
    const DosResult refused = arena.allocate(400);
    EXPECT_EQ(refused.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(refused.value, 399);

    const DosResult lastGrow = arena.resize(second, 0xFFFF);
    EXPECT_EQ(lastGrow.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(lastGrow.value, 300);  // hemmed in by the block at 600

    EXPECT_EQ(arena.resize(BASE + 1, 10).error, DOS_INVALID_BLOCK);
}

TEST(MemoryArena, ExhaustionAndTheSmallestArena) {
    const uint16_t program = arena.reset(0);  // raised to the smallest arena
    EXPECT_EQ(arena.paragraphs(), ARENA_MIN_PARAGRAPHS);
    ASSERT_EQ(arena.resize(program, 10).error, DOS_OK);
    uint32_t taken = 0;
    while (arena.allocate(1).error == DOS_OK) ++taken;
    EXPECT_EQ(taken, ARENA_MIN_PARAGRAPHS - 10);
    const DosResult refused = arena.allocate(0xFFFF);
    EXPECT_EQ(refused.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(refused.value, 0);
}

TEST(MemoryArena, SegmentsResolveToAlignedAddressesInsideTheArena) {
    arena.reset(DEFAULT_ARENA_PARAGRAPHS);
    uint8_t* start = arena.address(BASE);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
    const uint16_t last = static_cast<uint16_t>(BASE + DEFAULT_ARENA_PARAGRAPHS - 1);
    ASSERT_EQ(arena.address(last), start + (DEFAULT_ARENA_PARAGRAPHS - 1) * 16);
    arena.address(last)[15] = 0xAA;  // the arena's very last byte is ours
    EXPECT_EQ(arena.address(BASE + 0x123), start + 0x1230);
    EXPECT_EQ(arena.address(BASE - 1), nullptr);
    EXPECT_EQ(arena.address(static_cast<uint16_t>(last + 1)), nullptr);
}

TEST(HostMemory, TestsCanShrinkTheArenaThroughTheOptions) {
    HostOptions options;
    options.arenaParagraphs = 5000;
    const char* argv[] = {"veldorax"};
    installDosServices(startHostPlatform(1, argv, options));
    const uint16_t program = dos::programSegment();
    ASSERT_EQ(dos::resizeMemory(program, 0x400).error, DOS_OK);
    const DosResult largest = dos::allocateMemory(0xFFFF);
    EXPECT_EQ(largest.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(largest.value, 5000 - 0x400);
    const DosResult block = dos::allocateMemory(largest.value);
    ASSERT_EQ(block.error, DOS_OK);
    EXPECT_EQ(dos::segmentAddress(block.value), dos::segmentAddress(program) + 0x400 * 16);
    EXPECT_EQ(dos::segmentAddress(static_cast<uint16_t>(program + 5000)), nullptr);
}

}  // namespace
}  // namespace vx
