/*
 * Checks an expander step against its own machine path. Each call first runs the normal path on
 * normal_ with the caller's buffers. Until the first disagreement, it then reruns the same step on
 * machine_, with fastPathsAllowed cleared, into a buffer of its own of the same size, and compares
 * result, bytes consumed and bytes written. bound() captures this, so the SideBySide must outlive
 * every use of the returned step. After one reported mismatch, differed_ stays set and only the
 * normal path runs.
 */
#include "tests/support/side_by_side.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "expanders/fast_path_switch.h"

namespace vx::test {

// machine_ and normal_ are separate copies of block, so neither run ever sees the other's state
// changes.
SideBySide::SideBySide(ExpanderStep step, const std::vector<uint8_t>& block)
    : step_(step), machine_(block), normal_(block) {}

BoundStep SideBySide::bound() {
    return [this](const uint8_t* input, uint16_t* inputCount, uint8_t* output, uint16_t* outputRoom,
                  uint16_t lastChunk) { return call(input, inputCount, output, outputRoom, lastChunk); };
}

uint16_t SideBySide::call(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                          uint16_t* outputRoom, uint16_t lastChunk) {
    ++calls_;
    const uint16_t handed = *inputCount;
    const uint16_t room = *outputRoom;
    // handed and room keep the counts that this run overwrites, so the machine run can start from
    // exactly the same ones.
    const uint16_t result = step_(input, inputCount, output, outputRoom, normal_.data(), lastChunk);
    if (differed_) return result;

    // Room of its own, exactly as large, for the machine.
    std::vector<uint8_t> machineOut(room);
    uint16_t machineIn = handed;
    uint16_t machineRoom = room;
    // The switch is cleared only around the machine run and set again right after, so the normal
    // path always runs with fast paths allowed.
    fastPathsAllowed = false;
    const uint16_t machineResult =
        step_(input, &machineIn, machineOut.data(), &machineRoom, machine_.data(), lastChunk);
    fastPathsAllowed = true;

    // The bytes are compared only when both wrote the same count: for example, 5 bytes against 6
    // is a mismatch without any comparison.
    const bool sameBytes = machineRoom == *outputRoom &&
                           std::equal(machineOut.begin(), machineOut.begin() + machineRoom, output);
    if (machineResult != result || machineIn != *inputCount || !sameBytes) {
        differed_ = true;
        // firstDifference counts the shared prefix up to the shorter of the two counts, for the
        // failure message only.
        size_t firstDifference = 0;
        while (firstDifference < std::min(machineRoom, *outputRoom) &&
               machineOut[firstDifference] == output[firstDifference]) {
            ++firstDifference;
        }
        ADD_FAILURE() << "call " << calls_ << " (handed " << handed << ", room " << room
                      << ", last " << lastChunk << "): machine result " << machineResult
                      << ", consumed " << machineIn << ", produced " << machineRoom
                      << "; normal path result " << result << ", consumed " << *inputCount
                      << ", produced " << *outputRoom << "; bytes differ from " << firstDifference;
    }
    return result;
}

}  // namespace vx::test
