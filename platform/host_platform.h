// The DOS services over POSIX.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Conventional memory: 640 KiB of 16-byte paragraphs.
inline constexpr uint32_t DEFAULT_ARENA_PARAGRAPHS = 40960;

struct HostOptions {
    int consoleFd = 1;   // standard output: displayChar and the output stream
    int errorFd = 2;     // standard error: the message stream
    int keyboardFd = 0;  // where readKey reads
    // Size of the memory arena; tests shrink it to reach a lack of memory.
    uint32_t arenaParagraphs = DEFAULT_ARENA_PARAGRAPHS;
    // The style the core writes in unless the command line asks for the raw
    // stream: the DOS bytes unless asked otherwise; the program asks for
    // Unix (encoded as the locale's character set: UTF-8, else ASCII).
    ConsoleStyle consoleStyle = ConsoleStyle::Dos;
    // Where the archive begins in programPath's file, for a tool that
    // expands a file other than its own image; otherwise where the
    // configuration block in the program's image says.
    bool archiveStartGiven = false;
    uint32_t archiveStart = 0;
    // What programPath gives (a host path); none: the host cannot tell.
    const char* programPath = nullptr;
};

// The path under which the running program's own file can always be opened,
// whatever it was called or moved to.
inline constexpr char RUNNING_PROGRAM_PATH[] = "/proc/self/exe";

// Prepares the host layer and returns its table: opens /dev/null on any of
// the descriptors 0 to 2 that is closed, installs the signal handlers, lays
// out the memory arena with the program's block owning all of it, and keeps
// argv[0] as the program's name and the arguments after it as the command
// words. May be called again
// (tests do); each call starts afresh: files that the previous run opened
// through the services and left open are closed, as DOS closes them when a
// program ends, and its memory is cleared.
DosServices* startHostPlatform(int argc, const char* const* argv, const HostOptions& options);

}  // namespace vx
