// The feeding engine with a scripted step in place of an expander: the
// chunks it asks for, the room it hands out, when it flushes, and where it
// stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "expanders/feeding_engine.h"

namespace vx {
namespace {

// What the engine did, seen from the callbacks and the step.
struct Script {
    // Bytes served by readScript as the member's packed data; their count becomes the feeder's
    // packedSize.
    std::vector<uint8_t> packed;
    // Offset of the next byte readScript hands out.
    size_t readAt = 0;
    size_t endOfFile = SIZE_MAX;     // reads come back empty from here on
    uint16_t producedPerStep = 30;   // at most, within the room
    // Each ask readScript received, in order.
    std::vector<uint16_t> asks;
    // The outputRoom each step was offered, before the step narrowed it.
    std::vector<uint16_t> rooms;
    // Each count passed to flushScript.
    std::vector<uint16_t> flushes;
    // The lastChunk flag of each step call.
    std::vector<uint16_t> lastChunks;
    uint16_t failRead = 0, failFlush = 0, failStep = 0;  // the call that fails, counted from 1
    // Running call counts, compared with the matching fail value after incrementing, so a fail
    // value of 0 never matches.
    uint16_t reads = 0, flushCalls = 0, steps = 0;
};

// Consumes one byte a step, writes producedPerStep bytes or the room, and
// finishes once the last chunk is used up.
uint16_t scriptedStep(const uint8_t*, uint16_t* inputCount, uint8_t* output, uint16_t* outputRoom,
                      uint8_t* state, uint16_t lastChunk) {
    // The engine passes Feeder.state through to the step, and feed() set it to the Script, so the
    // step can record into it.
    Script& script = *reinterpret_cast<Script*>(state);
    script.rooms.push_back(*outputRoom);
    script.lastChunks.push_back(lastChunk);
    *inputCount = std::min<uint16_t>(*inputCount, 1);
    *outputRoom = std::min(*outputRoom, script.producedPerStep);
    std::fill(output, output + *outputRoom, 0xAB);
    // Finishes only when the chunk is flagged last and nothing was consumed, which is a step given
    // an empty chunk; a step that ate the final byte still returns 0.
    return lastChunk != 0 && *inputCount == 0 ? 1 : 0;
}

uint16_t readScript(void* at, uint16_t ask, const uint8_t** chunk, uint16_t* count) {
    Script& script = *static_cast<Script*>(at);
    script.asks.push_back(ask);
    // The failRead-th call fails with code 5 before serving anything.
    if (++script.reads == script.failRead) return 5;
    // The end is bounded by the ask, the data and endOfFile. Example: 10 bytes, readAt 8, ask 4
    // gives end 10 and count 2. Once readAt reaches the end, the count is 0 and the chunk points
    // at that end.
    const size_t end = std::min({script.readAt + ask, script.packed.size(), script.endOfFile});
    *chunk = script.packed.data() + std::min(script.readAt, end);
    *count = static_cast<uint16_t>(end > script.readAt ? end - script.readAt : 0);
    script.readAt += *count;
    return 0;
}

uint16_t flushScript(void* at, const uint8_t*, uint16_t count) {
    Script& script = *static_cast<Script*>(at);
    script.flushes.push_back(count);
    // The failFlush-th call fails with code 29, after its count is recorded.
    return ++script.flushCalls == script.failFlush ? 29 : 0;
}

uint16_t stepScript(void* at, const StepRecord&, const uint8_t*) {
    Script& script = *static_cast<Script*>(at);
    // script.steps counts how often the engine called this; the failStep-th call returns code 7.
    return ++script.steps == script.failStep ? 7 : 0;
}

// The engine's return code together with the loop state it ended in.
struct Outcome {
    uint16_t result;
    FeedingLoop loop;
};

Outcome feed(Script& script, ExpanderStep step, uint16_t inputSize, std::vector<uint8_t>& window) {
    // The Script serves as both the step's state and the callbacks' context; no room callback is
    // given.
    const Feeder feeder{.step = step,
                        .state = reinterpret_cast<uint8_t*>(&script),
                        .packedSize = static_cast<uint32_t>(script.packed.size()),
                        .inputSize = inputSize,
                        .window = window.data(),
                        .windowSize = static_cast<uint16_t>(window.size()),
                        .callbacks = {.context = &script,
                                      .read = readScript,
                                      .flush = flushScript,
                                      .stepped = stepScript,
                                      .room = nullptr}};
    // The loop starts zeroed, so outFill and packedRead afterwards are exactly what feedMember
    // left.
    Outcome run{0, {}};
    run.result = feedMember(feeder, run.loop);
    return run;
}

TEST(FeedingEngine, ChunksOfTheInputSizeAndTheWindowFlushedAtTwentyBytesOfRoom) {
    Script script;
    script.packed.assign(10, 1);
    std::vector<uint8_t> window(110);
    const Outcome run = feed(script, scriptedStep, 4, window);
    EXPECT_EQ(run.result, 0);
    // The step finishes only on the empty chunk read after the last one.
    EXPECT_EQ(script.asks, (std::vector<uint16_t>{4, 4, 2, 0}));
    // Ten one-byte steps eat 4+4+2 bytes, and the last two, on the chunk that reached the packed
    // size, are flagged last. An eleventh step on the empty chunk finishes.
    EXPECT_EQ(script.lastChunks, (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
    // 30 bytes a step: 110, 80 and 50 of room, then the 20 left are too few.
    const std::vector<uint16_t> rooms = {110, 80, 50, 110, 80, 50, 110, 80, 50, 110, 80};
    EXPECT_EQ(script.rooms, rooms);
    // Eleven steps make three full cycles of three steps, each ending in a flush of 90, plus two
    // more steps.
    EXPECT_EQ(script.flushes, (std::vector<uint16_t>{90, 90, 90}));
    EXPECT_EQ(run.loop.outFill, 60);  // left for the caller's last flush

    // A wide window gives no step more than MAX_STEP_ROOM.
    Script wide;
    wide.packed.assign(3, 1);
    wide.producedPerStep = 5000;
    std::vector<uint8_t> large(10000);
    feed(wide, scriptedStep, 100, large);
    // The first two steps get the cap and the third only the 1808 bytes left of the window. That
    // fills it, so all 10000 bytes are flushed and the finishing step gets the cap again.
    EXPECT_EQ(wide.rooms, (std::vector<uint16_t>{MAX_STEP_ROOM, MAX_STEP_ROOM, 1808, MAX_STEP_ROOM}));
    EXPECT_EQ(wide.flushes, (std::vector<uint16_t>{10000}));
}

TEST(FeedingEngine, EndOfFileMakesTheLastChunkAndTheStepIsCalledUntilItFinishes) {
    Script script;
    script.packed.assign(10, 1);
    script.endOfFile = 3;
    script.producedPerStep = 1;
    std::vector<uint8_t> window(100);
    const Outcome run = feed(script, scriptedStep, 64, window);
    EXPECT_EQ(run.result, 0);
    // The first ask is the whole 10, since inputSize 64 exceeds it. Only 3 bytes come back, so the
    // second ask is the 7 still missing, and it returns empty.
    EXPECT_EQ(script.asks, (std::vector<uint16_t>{10, 7}));
    // Three steps run on the three bytes. The empty read marks the last chunk although only 3 of
    // 10 bytes were read, and that step finishes.
    EXPECT_EQ(script.lastChunks, (std::vector<uint16_t>{0, 0, 0, 1}));
    EXPECT_EQ(run.loop.packedRead, 3u);
}

TEST(FeedingEngine, StoredChunksAreFlushedWhereTheyLie) {
    Script script;
    script.packed.assign(70, 2);
    std::vector<uint8_t> window(100);
    // With no step, each chunk goes to flush straight from the read, in asks of 32, 32 and the 6
    // left, and the stepped callback still runs once per chunk.
    const Outcome run = feed(script, nullptr, 32, window);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(script.flushes, (std::vector<uint16_t>{32, 32, 6}));
    EXPECT_EQ(script.steps, 3);
    EXPECT_EQ(run.loop.finished, 1);
    // Nothing was copied into the window, so nothing remains for a final flush.
    EXPECT_EQ(run.loop.outFill, 0);
}

TEST(FeedingEngine, ACallbackCodeStopsTheFeedingAndIsReturned) {
    struct Case {
        const char* name;
        // Pointer to member choosing which fail counter the case sets.
        uint16_t Script::*fail;
        uint16_t code;
    };
    for (const Case& c : {Case{"read", &Script::failRead, 5}, Case{"flush", &Script::failFlush, 29},
                          Case{"step", &Script::failStep, 7}}) {
        SCOPED_TRACE(c.name);
        Script script;
        script.packed.assign(10, 1);
        // The chosen callback fails on its second call, after a first one has succeeded.
        script.*c.fail = 2;
        std::vector<uint8_t> window(50);
        const Outcome run = feed(script, scriptedStep, 4, window);
        EXPECT_EQ(run.result, c.code);
        EXPECT_FALSE(run.loop.finished);
    }
}

Feeder feederFor(Script& script, std::vector<uint8_t>& block, uint8_t method) {
    // Feeder for startMember: the method's step, the caller's block as state, no window and no
    // stepped callback.
    return {.step = stepFor(method),
            .state = block.data(),
            .packedSize = static_cast<uint32_t>(script.packed.size()),
            .inputSize = 64,
            .window = nullptr,
            .windowSize = 0,
            .callbacks = {.context = &script,
                          .read = readScript,
                          .flush = flushScript,
                          .stepped = nullptr,
                          .room = nullptr}};
}

// A method-8 member's first byte is its width: read through the callback,
// checked, and no longer counted among its packed bytes.
TEST(FeedingEngine, StartingAMethod8MemberTakesItsWidthByte) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
        uint16_t failRead;
        StartVerdict verdict;
        uint8_t width;
        uint16_t code;
    };
    // Widths 12 and 13 are accepted and 14 is refused. An empty member has no width byte, and a
    // failed read reports readScript's code 5.
    const Case cases[] = {
        {"width 12", {12, 0x41, 0x00}, 0, MEMBER_STARTED, 12, 0},
        {"width 13", {13}, 0, MEMBER_STARTED, 13, 0},
        {"width 14", {14, 0x41}, 0, MEMBER_TOO_WIDE, 14, 0},
        {"no byte at all", {}, 0, MEMBER_WITHOUT_WIDTH, 0, 0},
        {"the read fails", {12}, 1, MEMBER_READ_FAILED, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.packed = c.packed;
        script.failRead = c.failRead;
        std::vector<uint8_t> block(STATE_BLOCK_SIZE, 0xA5);
        Feeder feeder = feederFor(script, block, METHOD_LZW_RLE);
        const MemberStart start = startMember(METHOD_LZW_RLE, feeder);
        EXPECT_EQ(start.verdict, c.verdict);
        EXPECT_EQ(start.width, c.width);
        EXPECT_EQ(start.code, c.code);
        // Every case asks for exactly one byte, whether it arrives or not.
        EXPECT_EQ(script.asks, std::vector<uint16_t>{1});
        // The width byte is deducted only when the member starts: {12,0x41,0x00} leaves 2, while
        // the refused {14,0x41} keeps 2.
        const uint32_t left = c.verdict == MEMBER_STARTED ? c.packed.size() - 1 : c.packed.size();
        EXPECT_EQ(feeder.packedSize, left);
    }
    // Other methods read nothing.
    Script script;
    script.packed = {12};
    std::vector<uint8_t> block(STATE_BLOCK_SIZE);
    // For METHOD_LZW, startMember leaves the packed byte alone, so nothing is asked and packedSize
    // stays 1.
    Feeder feeder = feederFor(script, block, METHOD_LZW);
    EXPECT_EQ(startMember(METHOD_LZW, feeder).verdict, MEMBER_STARTED);
    EXPECT_TRUE(script.asks.empty());
    EXPECT_EQ(feeder.packedSize, 1u);
}

}  // namespace
}  // namespace vx
