#include "bench/loop_feeder.h"

#include <cstring>

#include "expanders/adaptive_expander.h"
#include "expanders/lzw_expander.h"
#include "expanders/run_length_expander.h"

namespace vx::bench {

namespace {

constexpr uint16_t FLUSH_ROOM = 20;
constexpr uint16_t MAX_STEP_ROOM = 4096;

uint16_t runLengthStep(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                       uint16_t* outputRoom, uint8_t*, uint16_t lastChunk) {
    return rleExpand(input, inputCount, output, outputRoom, lastChunk);
}

}  // namespace

LoopFeeder::LoopFeeder()
    : input_(LOOP_BUFFER_SIZE), output_(LOOP_BUFFER_SIZE), state_(STATE_BLOCK_SIZE) {}

size_t LoopFeeder::expand(Method method, std::span<const uint8_t> packed,
                          std::vector<uint8_t>* sink) {
    uint8_t* const state = state_.data();
    ExpanderStep step = lzwExpand;
    switch (method) {
        case Method::RunLength:
            rleReset();
            step = runLengthStep;
            break;
        case Method::LzwRle:
            if (packed.empty()) return 0;
            lzwInit(state, packed[0], 1);
            packed = packed.subspan(1);
            break;
        case Method::Lzw: lzwInit(state, 13, 0); break;
        case Method::Adaptive:
            adaptiveInit(state);
            step = adaptiveExpand;
            break;
    }

    auto flush = [&](uint16_t fill) {
        if (sink != nullptr) sink->insert(sink->end(), output_.data(), output_.data() + fill);
    };

    size_t produced = 0;
    size_t packedRead = 0;
    uint16_t outFill = 0;
    uint16_t finished = 0;
    do {
        const size_t ask = std::min<size_t>(LOOP_BUFFER_SIZE, packed.size() - packedRead);
        std::memcpy(input_.data(), packed.data() + packedRead, ask);
        packedRead += ask;
        const uint16_t lastChunk = (ask == 0 || packedRead == packed.size()) ? 1 : 0;
        auto chunkLeft = static_cast<uint16_t>(ask);
        uint16_t inOffset = 0;
        do {
            uint16_t room = static_cast<uint16_t>(LOOP_BUFFER_SIZE - outFill);
            if (room <= FLUSH_ROOM) {
                flush(outFill);
                outFill = 0;
                room = LOOP_BUFFER_SIZE;
            }
            uint16_t outCount = room < MAX_STEP_ROOM ? room : MAX_STEP_ROOM;
            uint16_t inCount = chunkLeft;
            finished = step(input_.data() + inOffset, &inCount, output_.data() + outFill,
                            &outCount, state, lastChunk);
            outFill = static_cast<uint16_t>(outFill + outCount);
            inOffset = static_cast<uint16_t>(inOffset + inCount);
            chunkLeft = static_cast<uint16_t>(chunkLeft - inCount);
            produced += outCount;
        } while (chunkLeft != 0);
    } while (!finished);
    flush(outFill);
    return produced;
}

}  // namespace vx::bench
