#include "platform/dos/dos_registers.h"
#include "platform/dos/far_address.h"
#include "platform/dos_services.h"

namespace vx {

DosRegisters dosCall(uint16_t ax, DosRegisters registers) {
    registers.eax = ax;
    if (registers.ds == 0) registers.ds = dataSegmentValue();
    if (registers.es == 0) registers.es = dataSegmentValue();
    callDos(&registers);
    return registers;
}

uint16_t dosErrorOf(const DosRegisters& registers) {
    if ((registers.flags & CARRY_FLAG) == 0) return DOS_OK;
    const auto error = static_cast<uint16_t>(registers.eax);
    // DOS never says 0 with the carry set; should a driver, it is no success.
    return error == DOS_OK ? uint16_t{DOS_GENERAL_FAILURE} : error;
}

}  // namespace vx
