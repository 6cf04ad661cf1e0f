// The table of DOS services that the core reaches the host through.
// Modelled on a VFS: one table of function pointers, each taking the table
// itself, so that a wrapping layer (fault injection) can sit in front of the
// host implementation without the core noticing.
#pragma once

#include <cstdint>

namespace vx {

// DOS error codes as the services report them.
enum DosError : uint16_t {
    DOS_OK = 0,
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_OPEN_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INSUFFICIENT_MEMORY = 8,
    DOS_INVALID_BLOCK = 9,
    DOS_INVALID_DRIVE = 15,
    DOS_NO_MORE_FILES = 18,
    DOS_DISK_FULL = 39,
    DOS_FILE_EXISTS = 80,
    DOS_GENERAL_FAILURE = 31,
};

// File attribute bits (function 43h, and the search mask of 4Eh).
enum DosAttribute : uint16_t {
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
};

// Access modes of function 3Dh.
enum DosAccessMode : uint8_t {
    DOS_OPEN_READ = 0,
    DOS_OPEN_WRITE = 1,
    DOS_OPEN_READ_WRITE = 2,
};

// Origins of function 42h.
enum DosSeekMethod : uint8_t {
    DOS_SEEK_START = 0,
    DOS_SEEK_CURRENT = 1,
    DOS_SEEK_END = 2,
};

// error 0: success and value holds the result (handle, count, segment,
// attributes). Otherwise error holds the DOS code; for a failed allocation
// value holds the largest free block in paragraphs, as DOS answers.
struct DosResult {
    uint16_t error;
    uint16_t value;
};

struct DosPosition {
    uint16_t error;
    uint32_t position;
};

// readKey's answer when no key can be had any more (end of input or a read
// error).
inline constexpr uint16_t KEY_INPUT_ENDED = 0xFFFF;

// What holdFolder did, in value: created the folder (on failure: tried to),
// or refused it as append-only.
inline constexpr uint16_t FOLDER_CREATED = 1;
inline constexpr uint16_t FOLDER_APPEND_ONLY = 2;

// How the console is written. Dos: every byte through displayChar, unchanged,
// lines ending in CR LF, all on standard output (as DOS itself, and the raw
// stream of other hosts). Unix: through writeConsole, in the console's
// encoding, lines ending in LF, messages on standard error.
enum class ConsoleStyle : uint8_t {
    Dos,
    Unix,
};

// What the console can show (Unix style): code page 437 in UTF-8 (control
// bytes as their screen glyphs), or ASCII with a stand-in for the rest.
enum class ConsoleEncoding : uint8_t {
    Utf8,
    Ascii,
};

// The two streams of writeConsole, as DOS numbers their handles.
enum class ConsoleStream : uint8_t {
    Output = 1,    // member lines, texts, listings, help
    Messages = 2,  // questions, warnings, errors
};

struct ConsoleTraits {
    ConsoleStyle style;
    ConsoleEncoding encoding;
    bool outputIsTerminal;  // standard output: a bar can be drawn on it
};

// Size of the buffer that createUniqueFile fills with the new path.
inline constexpr uint16_t UNIQUE_PATH_SIZE = 128;

// Size of a buffer that programPath fills: DOS gives at most a drive, a
// 64-character folder path and a file name.
inline constexpr uint16_t PROGRAM_PATH_SIZE = 128;

struct DosServices {
    void* context;

    // 02h: one character to standard output.
    void (*displayChar)(DosServices* self, uint8_t character);
    // 40h on handle 1 or 2: bytes to standard output or standard error,
    // unchanged and at once.
    void (*writeConsole)(DosServices* self, ConsoleStream stream, const uint8_t* bytes,
                         uint16_t count);
    // How this host's console is to be written by default.
    ConsoleTraits (*consoleTraits)(DosServices* self);
    // 08h: one key from standard input, not echoed; KEY_INPUT_ENDED when none.
    uint16_t (*readKey)(DosServices* self);

    // 3Dh: open an existing file; value is the handle.
    DosResult (*openFile)(DosServices* self, const char* path, uint8_t accessMode);
    // 5Ah-like: path holds a directory prefix (empty, or ending in a
    // backslash or colon); a new file is created exclusively in that
    // directory under a fresh name that no member name can take, and its full
    // path replaces the prefix (the buffer holds size bytes).
    DosResult (*createUniqueFile)(DosServices* self, char* path, uint16_t size);
    // 3Fh: value is the count read; 0 at the end of the file.
    DosResult (*readFile)(DosServices* self, uint16_t handle, uint8_t* buffer, uint16_t count);
    // 40h: value is the count written, which may be short (a full disk).
    DosResult (*writeFile)(DosServices* self, uint16_t handle, const uint8_t* buffer,
                           uint16_t count);
    // 42h: the new position.
    DosPosition (*moveFilePointer)(DosServices* self, uint16_t handle, int32_t distance,
                                   uint8_t method);
    // 3Eh.
    DosResult (*closeFile)(DosServices* self, uint16_t handle);
    // 41h.
    DosResult (*deleteFile)(DosServices* self, const char* path);
    // 56h: gives a file a new name and never replaces anything: a target that
    // exists (a file, a directory, a link) fails with DOS_FILE_EXISTS.
    DosResult (*renameFile)(DosServices* self, const char* from, const char* to);
    // Gives a file the name of an existing one, which it replaces in one step
    // where the host can; a read-only target, one this user may not write, or
    // a directory is refused with DOS_ACCESS_DENIED.
    DosResult (*replaceFile)(DosServices* self, const char* from, const char* to);
    // 5701h: DOS packed date and time, taken as local time.
    DosResult (*setFileDateTime)(DosServices* self, uint16_t handle, uint16_t date,
                                 uint16_t time);
    // 4Eh: error 0 when an entry matching path and the attribute mask exists;
    // a link counts as a file, also one that leads nowhere.
    DosResult (*findFirstFile)(DosServices* self, const char* path, uint16_t attributes);
    // 4300h: value holds the attribute bits; DOS_ATTR_READ_ONLY also when
    // this user may not write the file.
    DosResult (*getFileAttributes)(DosServices* self, const char* path);
    // Takes the folder that the members go to, once, before the first member:
    // folder as the command line names it (empty: the current folder), prefix
    // what the core puts in front of member names. Every later path that
    // begins with prefix lies in the folder taken now, whatever becomes of
    // its name meanwhile. A folder that is not there is made, with the
    // folders above it (FOLDER_CREATED). Fails when it cannot be made, is no
    // folder (DOS_FILE_EXISTS), or files cannot be put into it.
    DosResult (*holdFolder)(DosServices* self, const char* folder, const char* prefix);

    // 48h: value is the new block's segment; on failure (8) the largest free
    // block in paragraphs.
    DosResult (*allocateMemory)(DosServices* self, uint16_t paragraphs);
    // 4Ah: resize the block that begins at segment.
    DosResult (*resizeMemory)(DosServices* self, uint16_t segment, uint16_t paragraphs);
    // Host address of offset 0 of a segment.
    uint8_t* (*segmentAddress)(DosServices* self, uint16_t segment);
    // 62h: segment of the program segment prefix, the program's own block.
    uint16_t (*programSegment)(DosServices* self);

    // The full path of the program's own file, as DOS 3 and later put it
    // behind the environment strings: value is its length. Fails when the
    // host cannot tell, or when it does not fit size bytes with its NUL.
    DosResult (*programPath)(DosServices* self, char* buffer, uint16_t size);
    // Where the archive begins in that file, where the host was told so (a
    // tool that expands an archive other than its own image); fails where
    // the configuration block says it.
    DosPosition (*archiveStart)(DosServices* self);
    // The words of the command line after the program's name, from 0 on;
    // nullptr behind the last. DOS splits its command tail at blanks and
    // control characters; a host with an argument list gives its arguments.
    const char* (*commandWord)(DosServices* self, uint16_t index);
    // The character that begins an option: '/' on DOS, '-' on POSIX hosts.
    char (*switchCharacter)(DosServices* self);
    // 1 when the host can hold no file of this member name (on Windows a
    // device name, a trailing dot or blank, a character it refuses); the
    // member is then skipped as unsafe.
    uint16_t (*refusesName)(DosServices* self, const char* name);
    // The program's name as it was called (argv[0]); nullptr when the host
    // cannot tell.
    const char* (*programName)(DosServices* self);
    // What separates folders in a path: '\\' on DOS, '/' on POSIX hosts.
    char (*pathSeparator)(DosServices* self);

    // 4Ch: ends the process; never returns.
    void (*terminate)(DosServices* self, uint8_t returnCode);
};

// The table in force; the host entry or a test installs it before the core runs.
extern DosServices* activeDos;

inline void installDosServices(DosServices* services) { activeDos = services; }

}  // namespace vx
