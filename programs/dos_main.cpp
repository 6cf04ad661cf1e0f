// The program on MS-DOS: the start-up code (platform/dos/startup.S) has
// checked for a 386 and set up the data segment and the stack; start the DOS
// layer, then the core.
#include "driver/program_entry.h"
#include "platform/dos/dos_platform.h"

extern "C" [[noreturn]] void dosMain(uint16_t pspSegment) {
    vx::installDosServices(vx::startDosPlatform(pspSegment));
    vx::programEntry();
    __builtin_unreachable();
}
