// The program on Windows: its entry point, with no C runtime before it;
// start the Win32 layer, then the core.
#include "driver/program_entry.h"
#include "platform/windows/windows_platform.h"

extern "C" [[noreturn]] void __stdcall windowsMain() {
    vx::installDosServices(vx::startWindowsPlatform());
    vx::programEntry();
    __builtin_unreachable();
}
