/*
 * Console services over INT 21h. configureDosConsole asks once, with IOCTL 4400h on handle 0,
 * whether standard input is the console device, and stores the answer that dosReadKey consults
 * later. Output goes one byte at a time through 02h, or as a block through 40h on the stream's
 * handle.
 */
#include "platform/dos/dos_console.h"

#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_registers.h"

namespace vx {

namespace {

constexpr uint16_t DISPLAY_CHAR = 0x0200;
constexpr uint16_t READ_KEY = 0x0800;
constexpr uint16_t READ = 0x3F00;
constexpr uint16_t WRITE = 0x4000;
constexpr uint16_t DEVICE_INFORMATION = 0x4400;
constexpr uint16_t IS_DEVICE = 0x0080;
constexpr uint16_t IS_CONSOLE_INPUT = 0x0001;
constexpr uint16_t STANDARD_INPUT = 0;

// Stays true when the device query fails, so keys are then read with 08h.
bool inputIsKeyboard = true;

}  // namespace

void configureDosConsole() {
    DosRegisters registers{};
    registers.ebx = STANDARD_INPUT;
    registers = dosCall(DEVICE_INFORMATION, registers);
    if (dosErrorOf(registers) != DOS_OK) return;
    const uint16_t information = static_cast<uint16_t>(registers.edx);
    // Both bits are needed: a file has bit 7 clear, and a device other than the console input
    // lacks bit 0.
    inputIsKeyboard = (information & IS_DEVICE) && (information & IS_CONSOLE_INPUT);
}

void dosDisplayChar(DosServices*, uint8_t character) {
    DosRegisters registers{};
    registers.edx = character;
    dosCall(DISPLAY_CHAR, registers);
}

void dosWriteConsole(DosServices*, ConsoleStream stream, const uint8_t* bytes, uint16_t count) {
    DosRegisters registers = registersPointingAt(bytes);
    registers.ebx = static_cast<uint16_t>(stream);
    registers.ecx = count;
    dosCall(WRITE, registers);
}

ConsoleTraits dosConsoleTraits(DosServices*) {
    return {ConsoleStyle::Dos, ConsoleEncoding::Utf8, true};
}

uint16_t dosReadKey(DosServices*) {
    // AL holds the key; an extended key comes as 0 here and its code on the next call.
    if (inputIsKeyboard) return static_cast<uint8_t>(dosCall(READ_KEY).eax);
    uint8_t key = 0;
    DosRegisters registers = registersPointingAt(&key);
    registers.ebx = STANDARD_INPUT;
    registers.ecx = 1;
    registers = dosCall(READ, registers);
    // A count other than 1 (0 at the end of a file or pipe) reports the end of input instead of
    // the zero left in key.
    if (dosErrorOf(registers) != DOS_OK || static_cast<uint16_t>(registers.eax) != 1) {
        return KEY_INPUT_ENDED;
    }
    return key;
}

}  // namespace vx
