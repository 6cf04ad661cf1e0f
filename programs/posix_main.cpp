// The program on a POSIX host: start the host layer, then the core.
#include "driver/program_entry.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
    vx::HostOptions options;
    options.programPath = vx::RUNNING_PROGRAM_PATH;
    options.consoleStyle = vx::ConsoleStyle::Unix;
    vx::installDosServices(vx::startHostPlatform(argc, argv, options));
    vx::programEntry();
}
