#include "platform/fault_injection.h"

namespace vx {

void initFaultInjector(FaultInjector*, DosServices*) {}
void planFault(FaultInjector*, uint32_t, uint32_t, uint16_t) {}
void planShortWrite(FaultInjector*, uint32_t, uint16_t) {}

}  // namespace vx
