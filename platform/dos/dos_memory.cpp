#include "platform/dos/dos_memory.h"

#include "platform/dos/dos_registers.h"
#include "platform/dos/far_address.h"

// The end of the stack, from the linker script: the program's block must
// reach it.
extern "C" char stackTop[];

namespace vx {

namespace {

constexpr uint16_t ALLOCATE = 0x4800;
constexpr uint16_t RESIZE = 0x4A00;

uint16_t programParagraphs() {
    return static_cast<uint16_t>((reinterpret_cast<uintptr_t>(stackTop) + 15) >> 4);
}

}  // namespace

DosResult dosAllocateMemory(DosServices*, uint16_t paragraphs) {
    DosRegisters registers{};
    registers.ebx = paragraphs;
    registers = dosCall(ALLOCATE, registers);
    const uint16_t error = dosErrorOf(registers);
    if (error == DOS_OK) return {DOS_OK, static_cast<uint16_t>(registers.eax)};
    // On failure BX holds the largest free block.
    return {error, static_cast<uint16_t>(registers.ebx)};
}

DosResult dosResizeMemory(DosServices*, uint16_t segment, uint16_t paragraphs) {
    if (segment == programSegmentValue() && paragraphs < programParagraphs()) {
        paragraphs = programParagraphs();
    }
    DosRegisters registers{};
    registers.es = segment;
    registers.ebx = paragraphs;
    registers = dosCall(RESIZE, registers);
    const uint16_t error = dosErrorOf(registers);
    return {error, error == DOS_OK ? uint16_t{0} : static_cast<uint16_t>(registers.ebx)};
}

uint8_t* dosSegmentAddress(DosServices*, uint16_t segment) { return pointerToSegment(segment); }

uint16_t dosProgramSegment(DosServices*) { return programSegmentValue(); }

}  // namespace vx
