// A core function that calls the host layer directly instead of going
// through the service table: the freestanding check must refuse it.
#include "platform/host_errors.h"

namespace vx {

uint16_t coreCallingTheHost() { return dosErrorFromErrno(2); }

}  // namespace vx
