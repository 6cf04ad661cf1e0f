// The DOS services over POSIX.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Conventional memory: 640 KiB of 16-byte paragraphs.
inline constexpr uint32_t DEFAULT_ARENA_PARAGRAPHS = 40960;

struct HostOptions {
    int consoleFd = 1;   // where displayChar writes
    int keyboardFd = 0;  // where readKeyWithEcho reads
    // Size of the memory arena; tests shrink it to reach a lack of memory.
    uint32_t arenaParagraphs = DEFAULT_ARENA_PARAGRAPHS;
};

// Prepares the host layer and returns its table: opens /dev/null on any of
// the descriptors 0 to 2 that is closed, installs the signal handlers, lays
// out the memory arena with the program's block owning all of it, and writes
// the command tail (the arguments after argv[0] joined by single blanks, cut
// at 126 bytes, then 0x0D) into the program segment prefix. May be called
// again (tests do); each call starts afresh: files that the previous run
// opened through the services and left open are closed, as DOS closes them
// when a program ends, and its memory is cleared.
DosServices* startHostPlatform(int argc, const char* const* argv, const HostOptions& options);

}  // namespace vx
