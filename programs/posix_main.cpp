// The program on a POSIX host: start the host layer, then the core.
#include <clocale>

#include "driver/program_entry.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
    // Only to learn whether the console's character set is UTF-8.
    std::setlocale(LC_CTYPE, "");
    vx::HostOptions options;
    options.programPath = vx::RUNNING_PROGRAM_PATH;
    vx::installDosServices(vx::startHostPlatform(argc, argv, options));
    vx::programEntry();
}
