// The one place where an expander is fed: which step and start a method
// has, and the loop that hands a member's packed bytes to the step chunk by
// chunk and drains its output. The expansion loop, vxpack test, the
// benchmarks, the test harness and the fuzz targets all run this loop; what
// they differ in (where chunks come from, where output goes, what is done
// after each step) they give as callbacks.
#pragma once

#include <cstdint>

#include "expanders/expander_contract.h"

namespace vx {

// The step of a method; nullptr for the stored method, which has none, and
// for any method no expander takes.
ExpanderStep stepFor(uint8_t method);

// rleExpand as a step: the run-length state lies in the data area, not in
// the block.
uint16_t runLengthStep(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                       uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk);

// Each returns 0 to go on, or a nonzero code (a DOS error, say) at which the
// feeding stops and which feedMember returns.
struct FeedingCallbacks {
    void* context;
    // The next chunk: at most ask packed bytes (ask is never 0 while bytes
    // are left), where they lie and how many; fewer only at the end of the
    // file or when the caller chooses smaller chunks. A chunk stays where it
    // is until all of it is consumed.
    uint16_t (*read)(void* context, uint16_t ask, const uint8_t** chunk, uint16_t* count);
    // The count bytes at bytes are to be written: the output window's
    // waiting bytes, or a whole chunk of the stored method.
    uint16_t (*flush)(void* context, const uint8_t* bytes, uint16_t count);
    // After every step (for the stored method, every chunk): what it did,
    // and where what it produced lies. May be null.
    uint16_t (*stepped)(void* context, const StepRecord& step, const uint8_t* produced);
    // Left null, every step gets the room left in the output window, up to
    // MAX_STEP_ROOM, the window flushed first when FLUSH_ROOM or less is
    // left. Given (as tests do), it hands out each step's room instead,
    // anywhere and of any size from 1 to MAX_STEP_ROOM; the window and flush
    // then serve the stored method alone.
    uint8_t* (*room)(void* context, uint16_t* room);
};

struct Feeder {
    ExpanderStep step;      // nullptr: the stored method, each chunk written as it is
    uint8_t* state;         // handed to every step
    uint32_t packedSize;    // the member's packed bytes, behind a method-8 width byte
    uint16_t inputSize;     // the most packed bytes asked for at once
    uint8_t* window;        // the output window, unless callbacks.room is given
    uint16_t windowSize;
    FeedingCallbacks callbacks;
};

// How the start of a member went.
enum StartVerdict : uint8_t {
    MEMBER_STARTED = 0,
    MEMBER_READ_FAILED,    // the read callback returned a code
    MEMBER_WITHOUT_WIDTH,  // method 8: the packed bytes ended before the width byte
    MEMBER_TOO_WIDE,       // method 8: the width byte is above MAX_CODE_WIDTH
};

struct MemberStart {
    StartVerdict verdict;
    uint8_t width;  // method 8: the width byte as read
    uint16_t code;  // MEMBER_READ_FAILED: the callback's code
};

// Starts a member of method, the stored one or one with a step. A method-8
// member begins with its maximum code width: that byte is read through
// feeder.callbacks.read (whatever packedSize says), checked against
// MAX_CODE_WIDTH and taken off feeder.packedSize. Then the expander starts,
// unless the verdict is not MEMBER_STARTED.
MemberStart startMember(uint8_t method, Feeder& feeder);

// The working values of one member's feeding, which every member starts
// afresh (all 0).
struct FeedingLoop {
    uint32_t packedRead;  // packed bytes read so far
    uint16_t chunkLeft;   // bytes of the current chunk not yet consumed
    uint16_t inOffset;    // where in the chunk the next byte to hand over lies
    uint16_t inCount;     // handed to the step; on return, consumed
    uint16_t outFill;     // bytes waiting in the output window
    uint16_t outCount;    // room handed to the step; on return, produced
    uint16_t lastChunk;   // the chunk ends the member's packed bytes
    uint16_t finished;    // the step's latest result (stored: lastChunk)
};

// Feeds the member until its step returns 1 with the chunk used up (the
// stored method: until the last chunk is written). Returns 0 then, with
// outFill bytes still waiting in the window, or the first nonzero code a
// callback returned.
uint16_t feedMember(const Feeder& feeder, FeedingLoop& loop);

}  // namespace vx
