/*
 * The program's process side. At start it splits the PSP command tail into words, records the DOS
 * version, and installs the Ctrl-C handler and, from DOS 3 on, the critical-error handler. Later
 * the core reads the words by index, takes the program path from the end of the environment block,
 * and ends the run through dosTerminate. The three extern "C" flags are shared with the assembly
 * handlers: breakHeld and breakPending defer a Ctrl-C, and failAlwaysAllowed marks DOS 3.0.
 * endRunOnBreak removes the pending temporary file and exits with 130.
 */
#include "platform/dos/dos_process.h"

#include "platform/dos/dos_memory_report.h"
#include "platform/dos/dos_registers.h"
#include "platform/dos/dos_temporary_file.h"
#include "platform/dos/far_address.h"

extern "C" {
volatile uint8_t breakHeld = 0;
volatile uint8_t breakPending = 0;
volatile uint8_t failAlwaysAllowed = 0;
}

namespace vx {

namespace {

constexpr uint16_t GET_VERSION = 0x3000;
constexpr uint16_t SET_VECTOR = 0x2500;
constexpr uint16_t TERMINATE = 0x4C00;
constexpr uint8_t BREAK_VECTOR = 0x23;
constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;

// In the PSP, counted from its start.
constexpr uint16_t ENVIRONMENT_SEGMENT = 0x2C;
constexpr uint16_t COMMAND_TAIL = 0x81;
constexpr uint16_t PSP_SIZE = 0x100;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;

// The environment is at most 32 KiB.
constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;
// 128 + SIGINT, as the POSIX host ends on Ctrl-C.
constexpr uint8_t BREAK_EXIT_CODE = 130;

constexpr uint16_t MAX_WORDS = 64;
// The tail runs from 81h to the PSP's end, 127 bytes, plus one for the closing NUL; the words
// point into this copy.
char tailWords[PSP_SIZE - COMMAND_TAIL + 1];
const char* words[MAX_WORDS];
uint16_t wordCount = 0;
uint8_t dosMajorVersion = 0;

uint8_t pspByte(uint16_t offset) { return readFarByte(pspSegmentValue(), offset); }

// Words end at bytes up to 20h; a carriage return ends the tail.
void splitCommandTail() {
    const uint16_t length = PSP_SIZE - COMMAND_TAIL;
    bool inWord = false;
    uint16_t i = 0;
    for (; i < length && pspByte(COMMAND_TAIL + i) != CARRIAGE_RETURN; ++i) {
        const uint8_t byte = pspByte(COMMAND_TAIL + i);
        if (byte <= 0x20) {
            tailWords[i] = '\0';
            inWord = false;
            continue;
        }
        tailWords[i] = static_cast<char>(byte);
        // Words past the 64th are still copied but cannot be looked up.
        if (!inWord && wordCount < MAX_WORDS) words[wordCount++] = &tailWords[i];
        inWord = true;
    }
    // i stops at the carriage return or at 127, and both lie within the array.
    tailWords[i] = '\0';
}

void setVector(uint8_t vector, void (*handler)()) {
    DosRegisters registers{};
    registers.ds = codeSegmentValue();
    // Only the offset is passed, since DS is set to the code segment where the handlers lie.
    registers.edx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
    dosCall(SET_VECTOR | vector, registers);
}

}  // namespace

void startDosProcess() {
    splitCommandTail();
    const DosRegisters version = dosCall(GET_VERSION);
    dosMajorVersion = static_cast<uint8_t>(version.eax);
    // AL is the major and AH the minor version; only 3.0 sets the flag.
    failAlwaysAllowed = dosMajorVersion == 3 && static_cast<uint8_t>(version.eax >> 8) == 0;
    // DOS puts both vectors back from the PSP when the program ends.
    setVector(BREAK_VECTOR, breakHandler);
    // Fail (AL = 3) exists from DOS 3 on; DOS 2 keeps its own prompt.
    if (dosMajorVersion < 3) return;
    setVector(CRITICAL_ERROR_VECTOR, criticalErrorHandler);
}

DosResult dosProgramPath(DosServices*, char* buffer, uint16_t size) {
    if (dosMajorVersion < 3) return {DOS_INVALID_FUNCTION, 0};
    // The environment segment is the little-endian word at 2Ch of the PSP.
    const auto segment = static_cast<uint16_t>(pspByte(ENVIRONMENT_SEGMENT) |
                                               pspByte(ENVIRONMENT_SEGMENT + 1) << 8);
    if (segment == 0) return {DOS_INVALID_FUNCTION, 0};
    const auto environment = [segment](uint16_t at) { return readFarByte(segment, at); };
    // The strings end with an empty one; a count word and the path follow.
    uint16_t at = 0;
    // Skips each string and its NUL until it reaches the empty string, leaving at on that final
    // NUL.
    while (at < ENVIRONMENT_LIMIT && environment(at) != 0) {
        while (at < ENVIRONMENT_LIMIT && environment(at) != 0) ++at;
        ++at;
    }
    // Steps over the final NUL to the count word; a count whose low byte is 0 means no path
    // follows.
    ++at;
    if (at + 2 >= ENVIRONMENT_LIMIT || environment(at) == 0) return {DOS_INVALID_FUNCTION, 0};
    const uint16_t path = static_cast<uint16_t>(at + 2);
    // Copies up to size bytes; a path that does not fit together with its NUL is reported as path
    // not found.
    for (uint16_t length = 0; length < size; ++length) {
        const uint8_t byte = environment(static_cast<uint16_t>(path + length));
        buffer[length] = static_cast<char>(byte);
        if (byte == 0) {
            // An empty string is not taken as a path.
            if (length == 0) return {DOS_INVALID_FUNCTION, 0};
            return {DOS_OK, length};
        }
    }
    return {DOS_PATH_NOT_FOUND, 0};
}

const char* dosCommandWord(DosServices*, uint16_t index) {
    return index < wordCount ? words[index] : nullptr;
}

char dosSwitchCharacter(DosServices*) { return '/'; }

const char* dosProgramName(DosServices*) { return nullptr; }

char dosPathSeparator(DosServices*) { return '\\'; }

void dosTerminate(DosServices*, uint8_t returnCode) {
#ifdef VELDORAX_DOS_MEMORY_REPORT
    reportDosMemory();
#endif
    DosRegisters registers{};
    // The 4Ch call carries the return code in AL.
    dosCall(static_cast<uint16_t>(TERMINATE | returnCode), registers);
    // 4Ch does not return to the program.
    __builtin_unreachable();
}

}  // namespace vx

extern "C" void endRunOnBreak() {
    // Set first, so a further Ctrl-C only sets breakPending while the temporary file is removed.
    breakHeld = 1;
    vx::removePendingTemporaryFile();
    vx::dosTerminate(nullptr, vx::BREAK_EXIT_CODE);
}
