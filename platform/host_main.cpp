// The process entry on a POSIX host: start the host layer, then the program.
#include "driver/program_entry.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
    vx::installDosServices(vx::startHostPlatform(argc, argv, vx::HostOptions{}));
    vx::programEntry();
}
