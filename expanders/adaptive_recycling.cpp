/*
 * Picks the slot a new entry takes once the table is full, scanning the usage counters circularly
 * and passing each visited one down.
 */
#include "expanders/adaptive_recycling.h"

#include "expanders/adaptive_state.h"

namespace vx {

unsigned recycleSlot(uint8_t* usage, unsigned& position) {
    const unsigned start = position;
    unsigned k = start;
    unsigned candidate = 0;
    unsigned smallest = 0x100;  // above any counter
    uint8_t left;
    do {
        // Wraps from ADAPTIVE_MAX_CODE back to 1, so slot 0 is never visited.
        k = k >= ADAPTIVE_MAX_CODE ? 1 : k + 1;
        const uint8_t usageNow = usage[k];
        // The strict comparison keeps the earliest slot when counters tie.
        if (usageNow < smallest) {
            smallest = usageNow;
            candidate = k;
        }
        left = static_cast<uint8_t>(usageNow - 1);
        usage[k] = left;
    } while (left != 0 && k != start);
    usage[candidate] = USAGE_ASSIGNED;
    position = k;
    return candidate;
}

}  // namespace vx
