#include "platform/host_platform.h"

namespace vx {

DosServices* startHostPlatform(int, const char* const*, const HostOptions&) { return nullptr; }

}  // namespace vx
