#include "expanders/expander_contract.h"

namespace vx {

void copyWorkingRecord(void* destination, const void* source, uint16_t count) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    if (count & 1) {
        *to++ = *from++;
    }
    for (uint16_t words = count >> 1; words != 0; --words) {
        // A word at a time, low byte first, as the 16-bit string move does.
        to[0] = from[0];
        to[1] = from[1];
        to += 2;
        from += 2;
    }
}

StepFault checkStep(const StepRecord& step) {
    if (step.consumed > step.handed) return STEP_OVERCONSUMED;
    if (step.produced > step.room) return STEP_OVERPRODUCED;
    if (step.result > 1) return STEP_BAD_RESULT;
    if (step.result == 1) {
        return step.consumed == step.handed ? STEP_KEPT_CONTRACT : STEP_FINISHED_EARLY;
    }
    // A step that stops has used up its input or its room; one that could
    // do something and did nothing would be called again for ever.
    if (step.consumed != step.handed && step.produced != step.room) return STEP_STOPPED_EARLY;
    if (step.consumed == 0 && step.produced == 0 && (step.handed != 0 || step.lastChunk != 0)) {
        return STEP_STALLED;
    }
    return STEP_KEPT_CONTRACT;
}

const char* describeStepFault(StepFault fault) {
    switch (fault) {
        case STEP_KEPT_CONTRACT: return "kept the contract";
        case STEP_OVERCONSUMED: return "consumed more than it was handed";
        case STEP_OVERPRODUCED: return "wrote more than its room";
        case STEP_BAD_RESULT: return "returned neither 0 nor 1";
        case STEP_FINISHED_EARLY: return "finished without consuming all it was handed";
        case STEP_STOPPED_EARLY: return "stopped with input and room left";
        case STEP_STALLED: return "made no progress";
    }
    return "broke the contract";
}

}  // namespace vx
