// INT 21h from C++: a register record that the assembly glue loads, calls
// DOS with and fills back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

struct DosRegisters {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
    uint32_t esi;
    uint32_t edi;
    uint16_t ds;
    uint16_t es;
    uint16_t flags;
};
// The assembly glue knows these offsets.
static_assert(offsetof(DosRegisters, ds) == 24 && offsetof(DosRegisters, flags) == 28);

inline constexpr uint16_t CARRY_FLAG = 0x0001;

extern "C" {
void callDos(DosRegisters* registers);
void breakHandler();
void criticalErrorHandler();
// DOS 3.0 says nothing of which answers a critical error allows; Fail is
// one of them there.
extern volatile uint8_t failAlwaysAllowed;
// Set while a step runs that a Ctrl-C must not cut; a Ctrl-C meanwhile only
// sets breakPending.
extern volatile uint8_t breakHeld;
extern volatile uint8_t breakPending;
// Called by the INT 23h handler: removes what the run left half done and ends
// the process.
[[noreturn]] void endRunOnBreak();
}

// A DOS call with AX set and the other registers as the caller filled them;
// a DS or ES left 0 becomes the data segment.
DosRegisters dosCall(uint16_t ax, DosRegisters registers = {});

// The DOS error of a call that set the carry flag, else DOS_OK.
uint16_t dosErrorOf(const DosRegisters& registers);

}  // namespace vx
