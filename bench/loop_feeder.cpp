/*
 * Drives one packed member through the feeding engine with callbacks that work only in memory.
 * readPacked copies the next slice of the packed span into the feeder's input buffer. flushToSink
 * counts each flushed piece of output and appends it to an optional vector. expand builds a fresh
 * Feeding context and a Feeder over the three preallocated buffers, starts the member, runs the
 * feeding loop, and then flushes what is left in the output window.
 */
#include "bench/loop_feeder.h"

#include <algorithm>
#include <cstring>

#include "expanders/feeding_engine.h"

namespace vx::bench {

namespace {

// The per-call context both callbacks reach through their void pointer. readAt is the read
// position in packed, and written counts every byte flushed.
struct Feeding {
    std::span<const uint8_t> packed;
    size_t readAt;
    uint8_t* input;
    std::vector<uint8_t>* sink;
    size_t written;
};

// Copies up to ask bytes, fewer near the end and zero once everything has been read, into the
// shared input buffer. The engine is pointed at that buffer through chunk and count. Always
// returns 0.
uint16_t readPacked(void* at, uint16_t ask, const uint8_t** chunk, uint16_t* count) {
    Feeding& feeding = *static_cast<Feeding*>(at);
    // The copy is capped at ask, which is a uint16_t, so n always fits into count.
    const size_t n = std::min<size_t>(ask, feeding.packed.size() - feeding.readAt);
    std::memcpy(feeding.input, feeding.packed.data() + feeding.readAt, n);
    feeding.readAt += n;
    *chunk = feeding.input;
    *count = static_cast<uint16_t>(n);
    return 0;
}

// Counts every flushed byte, with or without a sink, so expand can return the output size. Always
// returns 0.
uint16_t flushToSink(void* at, const uint8_t* bytes, uint16_t count) {
    Feeding& feeding = *static_cast<Feeding*>(at);
    feeding.written += count;
    if (feeding.sink != nullptr) feeding.sink->insert(feeding.sink->end(), bytes, bytes + count);
    return 0;
}

}  // namespace

// All three buffers are allocated once here and reused by every call to expand.
LoopFeeder::LoopFeeder()
    : input_(LOOP_BUFFER_SIZE), output_(LOOP_BUFFER_SIZE), state_(STATE_BLOCK_SIZE) {}

size_t LoopFeeder::expand(Method method, std::span<const uint8_t> packed,
                          std::vector<uint8_t>* sink) {
    const auto number = static_cast<uint8_t>(method);
    // The read position and the byte count start at 0 on every call, so one LoopFeeder can expand
    // any number of members in turn.
    Feeding feeding{packed, 0, input_.data(), sink, 0};
    // The method's numeric value selects the step function and the start routine.
    Feeder feeder{.step = stepFor(number),
                  .state = state_.data(),
                  .packedSize = static_cast<uint32_t>(packed.size()),
                  .inputSize = LOOP_BUFFER_SIZE,
                  .window = output_.data(),
                  .windowSize = LOOP_BUFFER_SIZE,
                  .callbacks = {.context = &feeding,
                                .read = readPacked,
                                .flush = flushToSink,
                                .stepped = nullptr,
                                .room = nullptr}};
    // A member that does not start gives 0 bytes, and nothing is flushed.
    if (startMember(number, feeder).verdict != MEMBER_STARTED) return 0;
    FeedingLoop loop{};
    feedMember(feeder, loop);
    // The loop leaves its last outFill bytes in the window, so they are flushed here to complete
    // the output and the count.
    flushToSink(&feeding, output_.data(), loop.outFill);
    return feeding.written;
}

}  // namespace vx::bench
