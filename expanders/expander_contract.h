// What every expander shares: the methods, the constants of the packed
// formats and of feeding, the working-record copy, the shape of one
// expansion step and the checks of its calling contract.
//
// A step is handed the packed bytes not yet consumed (inputCount of them,
// possibly 0) and some output room (outputRoom, never 0). It consumes what it
// can, writes at most the room, stores both counts back and returns 1 once
// the member's output is complete, 0 when it needs more input or more room.
// Bytes not consumed are handed over again, first, unmoved and at the same
// address. lastChunk (low 8 bits tested) says no packed bytes follow.
//
// Built with VELDORAX_PLAIN_EXPANDERS defined, the expanders are their
// resumable machines alone: no fast path, no word-at-a-time helper.
#pragma once

#include <cstdint>

namespace vx {

inline constexpr uint8_t METHOD_STORED = 2;
inline constexpr uint8_t METHOD_RUN_LENGTH = 3;
inline constexpr uint8_t METHOD_LZW_RLE = 8;
inline constexpr uint8_t METHOD_LZW = 9;
inline constexpr uint8_t METHOD_ADAPTIVE = 10;

inline constexpr uint8_t REPEAT_MARKER = 0x90;

// The widest code of methods 8, 9 and 10; a method-8 member asking for more
// is refused before its expander starts.
inline constexpr uint8_t MAX_CODE_WIDTH = 13;

// The one state block lent to whichever expander runs; the adaptive
// expander's state is the largest and sizes it.
inline constexpr uint16_t STATE_BLOCK_SIZE = 40214;

// Feeding: the output window is flushed once this much room or less is left,
// and no step gets more room than MAX_STEP_ROOM.
inline constexpr uint16_t FLUSH_ROOM = 20;
inline constexpr uint16_t MAX_STEP_ROOM = 4096;

// Block copy between two far addresses: one byte first when count is odd,
// then 16-bit words in rising address order.
void copyWorkingRecord(void* destination, const void* source, uint16_t count);

using ExpanderStep = uint16_t (*)(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                                  uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk);

// One step as its caller saw it.
struct StepRecord {
    uint16_t handed;     // packed bytes handed over
    uint16_t consumed;   // of them, counted as consumed
    uint16_t room;       // output room given
    uint16_t produced;   // bytes written
    uint16_t lastChunk;
    uint16_t result;
};

// How a step broke the calling contract.
enum StepFault : uint8_t {
    STEP_KEPT_CONTRACT = 0,
    STEP_OVERCONSUMED,     // more consumed than handed over
    STEP_OVERPRODUCED,     // more written than the room
    STEP_BAD_RESULT,       // neither 0 nor 1
    STEP_FINISHED_EARLY,   // 1 with bytes handed over left unconsumed
    STEP_STOPPED_EARLY,    // 0 with input and room both left
    STEP_STALLED,          // 0 without consuming or producing anything it could have
};

StepFault checkStep(const StepRecord& step);

// Words a fault for a report.
const char* describeStepFault(StepFault fault);

}  // namespace vx
