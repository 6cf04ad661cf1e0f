// The program on MS-DOS: the start-up code (platform/dos/startup.S) has
// checked for a 386 in real mode and set up the stack; start the DOS layer,
// then the core.
#include "driver/program_entry.h"
#include "platform/dos/dos_platform.h"

extern "C" [[noreturn]] void dosMain() {
    vx::installDosServices(vx::startDosPlatform());
    vx::programEntry();
    __builtin_unreachable();
}
