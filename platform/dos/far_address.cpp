/*
 * Keeps the program's PSP, code and data segments, set once by setProgramSegments, and converts
 * between data-segment offsets and DOS segment:offset pairs.
 */
#include "platform/dos/far_address.h"

namespace vx {

namespace {

uint16_t pspSegment = 0;
uint16_t codeSegment = 0;
uint16_t dataSegment = 0;

}  // namespace

void setProgramSegments(uint16_t psp, uint16_t code, uint16_t data) {
    pspSegment = psp;
    codeSegment = code;
    dataSegment = data;
}

uint16_t pspSegmentValue() { return pspSegment; }
uint16_t codeSegmentValue() { return codeSegment; }
uint16_t dataSegmentValue() { return dataSegment; }

FarAddress farAddressOf(const void* pointer) {
    // With data segment 1234h and pointer 0105h: linear 12340h + 105h = 12445h, giving segment
    // 1244h, offset 5.
    const uint32_t linear =
        (uint32_t{dataSegment} << 4) + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
    return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
}

uint8_t* pointerToSegment(uint16_t segment) {
    // The inverse: segment 1300h with data segment 1234h gives offset CCh << 4 = CC0h.
    const uint32_t offset = static_cast<uint32_t>(segment - dataSegment) << 4;
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset));
}

}  // namespace vx
