#include "platform/dos/far_address.h"

namespace vx {

namespace {

uint16_t baseSegment = 0;

}  // namespace

void setProgramSegment(uint16_t segment) { baseSegment = segment; }

uint16_t programSegmentValue() { return baseSegment; }

FarAddress farAddressOf(const void* pointer) {
    const uint32_t linear =
        (uint32_t{baseSegment} << 4) + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
    return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
}

uint8_t* pointerToSegment(uint16_t segment) {
    const uint32_t offset = (uint32_t{segment} - uint32_t{baseSegment}) << 4;
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset));
}

}  // namespace vx
