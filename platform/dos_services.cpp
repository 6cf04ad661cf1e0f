#include "platform/dos_services.h"

namespace vx {

DosServices* activeDos = nullptr;

}  // namespace vx
