/*
 * Maps each packing method to its expander step and start, then drives one member through that
 * step. startMember reads a method-8 member's width byte and initialises the chosen expander's
 * state. feedMember then reads chunks sized to what is left of the member. It hands each chunk's
 * unconsumed rest to the step until the chunk is used up, giving room from the output window or
 * from the room callback, and reports every step through stepped. A stored member has no step:
 * each chunk goes straight to flush.
 */
#include "expanders/feeding_engine.h"

#include "expanders/adaptive_expander.h"
#include "expanders/lzw_expander.h"
#include "expanders/run_length_expander.h"

namespace vx {

// The state argument goes unused; rleExpand keeps its own state, which rleReset clears in
// startMember.
uint16_t runLengthStep(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                       uint16_t* outputRoom, uint8_t*, uint16_t lastChunk) {
    return rleExpand(input, inputCount, output, outputRoom, lastChunk);
}

// Methods 8 and 9 share lzwExpand and differ only in what lzwInit is given.
ExpanderStep stepFor(uint8_t method) {
    switch (method) {
        case METHOD_RUN_LENGTH: return runLengthStep;
        case METHOD_LZW_RLE:
        case METHOD_LZW: return lzwExpand;
        case METHOD_ADAPTIVE: return adaptiveExpand;
        default: return nullptr;
    }
}

MemberStart startMember(uint8_t method, Feeder& feeder) {
    MemberStart start{MEMBER_STARTED, 0, 0};
    if (method == METHOD_LZW_RLE) {
        const FeedingCallbacks& call = feeder.callbacks;
        const uint8_t* chunk = nullptr;
        uint16_t count = 0;
        // The width byte is read alone, with ask 1, before any chunk.
        if (const uint16_t code = call.read(call.context, 1, &chunk, &count)) {
            return {MEMBER_READ_FAILED, 0, code};
        }
        if (count == 0) return {MEMBER_WITHOUT_WIDTH, 0, 0};
        start.width = chunk[0];
        if (start.width > MAX_CODE_WIDTH) return {MEMBER_TOO_WIDE, start.width, 0};
        // For example, packedSize 1000 becomes 999, so feedMember's chunk sizing counts only the
        // codes behind the width byte.
        feeder.packedSize -= 1;
    }
    switch (method) {
        case METHOD_RUN_LENGTH: rleReset(); break;
        // Method 8 gets the member's own width with the run-length stage on; method 9 always gets
        // the widest, stage off.
        case METHOD_LZW_RLE: lzwInit(feeder.state, start.width, 1); break;
        case METHOD_LZW: lzwInit(feeder.state, MAX_CODE_WIDTH, 0); break;
        case METHOD_ADAPTIVE: adaptiveInit(feeder.state); break;
        default: break;
    }
    return start;
}

uint16_t feedMember(const Feeder& feeder, FeedingLoop& loop) {
    const FeedingCallbacks& call = feeder.callbacks;
    do {
        // The next chunk, as much as the input takes of what is left.
        loop.inOffset = 0;
        const uint32_t wanted = feeder.packedSize - loop.packedRead;
        // For example, packedSize 10000, packedRead 9000 and inputSize 4096 ask for 1000; since
        // ask never exceeds inputSize, it fits 16 bits.
        const uint16_t ask =
            wanted < feeder.inputSize ? static_cast<uint16_t>(wanted) : feeder.inputSize;
        const uint8_t* chunk = nullptr;
        uint16_t count = 0;
        if (const uint16_t code = call.read(call.context, ask, &chunk, &count)) return code;
        loop.chunkLeft = count;
        loop.packedRead += count;
        // An empty read also marks the last chunk, so a file cut short ends the member instead of
        // reading for ever.
        loop.lastChunk = (count == 0 || loop.packedRead == feeder.packedSize) ? 1 : 0;

        // Steps on the rest of the chunk until all of it is consumed.
        do {
            StepRecord record;
            record.handed = loop.inCount = loop.chunkLeft;
            record.lastChunk = loop.lastChunk;
            const uint8_t* produced;
            if (feeder.step == nullptr) {
                // The whole chunk counts as consumed and produced at once, so the inner loop runs
                // once per chunk.
                loop.outFill = loop.outCount = loop.chunkLeft;
                if (const uint16_t code = call.flush(call.context, chunk, loop.outFill)) return code;
                loop.outFill = 0;
                loop.finished = loop.lastChunk;
                record.room = loop.outCount;
                produced = chunk;
            } else {
                uint8_t* out;
                if (call.room != nullptr) {
                    out = call.room(call.context, &loop.outCount);
                } else {
                    uint16_t room = static_cast<uint16_t>(feeder.windowSize - loop.outFill);
                    // For example, windowSize 8192 and outFill 8180 leave room 12, so the window
                    // is flushed first and the step then gets 4096.
                    if (room <= FLUSH_ROOM) {
                        if (const uint16_t code = call.flush(call.context, feeder.window, loop.outFill)) {
                            return code;
                        }
                        loop.outFill = 0;
                        room = feeder.windowSize;
                    }
                    loop.outCount = room < MAX_STEP_ROOM ? room : MAX_STEP_ROOM;
                    out = feeder.window + loop.outFill;
                }
                record.room = loop.outCount;
                loop.finished = feeder.step(chunk + loop.inOffset, &loop.inCount, out,
                                            &loop.outCount, feeder.state, loop.lastChunk);
                // Output handed out by the room callback never lands in the window, so outFill
                // stays 0.
                if (call.room == nullptr) loop.outFill = static_cast<uint16_t>(loop.outFill + loop.outCount);
                // Moving past only the consumed bytes hands the rest over again at the same
                // address, as the contract requires.
                loop.inOffset = static_cast<uint16_t>(loop.inOffset + loop.inCount);
                produced = out;
            }
            record.consumed = loop.inCount;
            record.produced = loop.outCount;
            record.result = loop.finished;
            if (call.stepped != nullptr) {
                if (const uint16_t code = call.stepped(call.context, record, produced)) return code;
            }
            loop.chunkLeft = static_cast<uint16_t>(loop.chunkLeft - loop.inCount);
        } while (loop.chunkLeft != 0);
    } while (!loop.finished);
    // Bytes may still wait in the window here; flushing them is left to the caller.
    return 0;
}

}  // namespace vx
