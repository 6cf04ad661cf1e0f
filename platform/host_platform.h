// The DOS services over POSIX.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

// Conventional memory: 640 KiB of 16-byte paragraphs.
inline constexpr uint32_t DEFAULT_ARENA_PARAGRAPHS = 40960;

// How console output reaches the host's descriptor.
enum class ConsoleEncoding {
    // UTF-8 when the console is a terminal or the locale's character set is
    // UTF-8 (LC_ALL, LC_CTYPE or LANG, the first that is set), else the DOS
    // bytes.
    Automatic,
    // The DOS bytes unchanged, as DOS writes them to a redirected file.
    DosBytes,
    // Code page 437 shown in UTF-8; control bytes other than CR, LF, BS and
    // TAB as the glyphs the DOS screen draws for them.
    Utf8,
};

struct HostOptions {
    int consoleFd = 1;   // where displayChar writes
    int keyboardFd = 0;  // where readKeyWithEcho reads
    // Size of the memory arena; tests shrink it to reach a lack of memory.
    uint32_t arenaParagraphs = DEFAULT_ARENA_PARAGRAPHS;
    ConsoleEncoding consoleEncoding = ConsoleEncoding::DosBytes;
    // What programPath gives (a host path); none: the host cannot tell.
    const char* programPath = nullptr;
};

// The path under which the running program's own file can always be opened,
// whatever it was called or moved to.
inline constexpr char RUNNING_PROGRAM_PATH[] = "/proc/self/exe";

// Prepares the host layer and returns its table: opens /dev/null on any of
// the descriptors 0 to 2 that is closed, installs the signal handlers, lays
// out the memory arena with the program's block owning all of it, and keeps
// the arguments after argv[0] as the command words. May be called again
// (tests do); each call starts afresh: files that the previous run opened
// through the services and left open are closed, as DOS closes them when a
// program ends, and its memory is cleared.
DosServices* startHostPlatform(int argc, const char* const* argv, const HostOptions& options);

}  // namespace vx
