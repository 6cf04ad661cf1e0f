#include "platform/dos/dos_memory.h"

#include "platform/dos/dos_memory_report.h"
#include "platform/dos/dos_registers.h"
#include "platform/dos/far_address.h"

// From the linker script, as offsets into the data segment: the end of the
// stack, where the blocks begin, and the end of the window.
extern "C" char stackTop[];
extern "C" char windowEnd[];
#ifdef VELDORAX_DOS_MEMORY_REPORT
extern "C" char stackBottom[];
#endif

namespace vx {

namespace {

constexpr uint16_t RESIZE = 0x4A00;

// Segments: the first paragraph no block has taken, and the end of the
// window as far as the program's block reaches.
uint16_t nextFree = 0;
uint16_t reservedEnd = 0;

uint16_t dataParagraph(const char* offset) {
    return static_cast<uint16_t>(dataSegmentValue() + (reinterpret_cast<uintptr_t>(offset) >> 4));
}

bool resizeProgramBlock(uint16_t paragraphs, uint16_t& largest) {
    DosRegisters registers{};
    registers.es = pspSegmentValue();
    registers.ebx = paragraphs;
    registers = dosCall(RESIZE, registers);
    largest = static_cast<uint16_t>(registers.ebx);
    return dosErrorOf(registers) == DOS_OK;
}

#ifdef VELDORAX_DOS_MEMORY_REPORT
constexpr uint16_t MAX_REPORTED_BLOCKS = 8;
struct ReportedBlock {
    uint16_t segment;
    uint16_t paragraphs;
};
ReportedBlock blocks[MAX_REPORTED_BLOCKS];
uint16_t blockCount = 0;
#endif

}  // namespace

void startDosMemory() {
    nextFree = dataParagraph(stackTop);
    const uint16_t windowLimit = dataParagraph(windowEnd);
    uint16_t largest = 0;
    uint16_t granted = static_cast<uint16_t>(windowLimit - pspSegmentValue());
    // Where DOS has less, the block as large as it may be; DOS loaded the
    // program with its stack, so that much it has.
    if (!resizeProgramBlock(granted, largest)) {
        granted = resizeProgramBlock(largest, largest) ? largest
                                                       : static_cast<uint16_t>(nextFree - pspSegmentValue());
    }
    reservedEnd = static_cast<uint16_t>(pspSegmentValue() + granted);
    if (reservedEnd > windowLimit) reservedEnd = windowLimit;
    if (reservedEnd < nextFree) reservedEnd = nextFree;
}

DosResult dosAllocateMemory(DosServices*, uint16_t paragraphs) {
    const auto left = static_cast<uint16_t>(reservedEnd - nextFree);
    if (paragraphs > left) return {DOS_INSUFFICIENT_MEMORY, left};
    const uint16_t segment = nextFree;
    nextFree = static_cast<uint16_t>(nextFree + paragraphs);
#ifdef VELDORAX_DOS_MEMORY_REPORT
    if (blockCount < MAX_REPORTED_BLOCKS) blocks[blockCount++] = {segment, paragraphs};
#endif
    return {DOS_OK, segment};
}

DosResult dosResizeMemory(DosServices*, uint16_t segment, uint16_t) {
    if (segment == pspSegmentValue()) return {DOS_OK, 0};
    return {DOS_INVALID_BLOCK, 0};
}

uint8_t* dosSegmentAddress(DosServices*, uint16_t segment) { return pointerToSegment(segment); }

uint16_t dosProgramSegment(DosServices*) { return pspSegmentValue(); }

#ifdef VELDORAX_DOS_MEMORY_REPORT
extern uint32_t dosReadCalls;

namespace {

void reportText(const char* text) {
    for (; *text != '\0'; ++text) {
        DosRegisters registers{};
        registers.edx = static_cast<uint8_t>(*text);
        dosCall(0x0200, registers);
    }
}

void reportNumber(uint32_t value) {
    char digits[12];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[12];
    for (uint16_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    reportText(text);
}

// Paragraphs counted from the data segment.
void reportPlace(const char* name, uint16_t segment) {
    reportText(name);
    reportNumber(static_cast<uint16_t>(segment - dataSegmentValue()));
}

}  // namespace

// One line: "memory: window W first F reserved R stack S reads N", then one
// "block B P" per block; places in paragraphs from the data segment.
void reportDosMemory() {
    reportPlace("memory: window ", dataParagraph(windowEnd));
    reportPlace(" first ", dataParagraph(stackTop));
    reportPlace(" reserved ", reservedEnd);
    // The deepest use: the marked bytes that are left at the stack's bottom.
    const auto* bottom = reinterpret_cast<const uint8_t*>(stackBottom);
    const auto* top = reinterpret_cast<const uint8_t*>(stackTop);
    const uint8_t* reached = bottom;
    while (reached < top && *reached == DOS_STACK_MARK) ++reached;
    reportText(" stack ");
    reportNumber(static_cast<uint32_t>(top - reached));
    reportText(" reads ");
    reportNumber(dosReadCalls);
    reportText("\r\n");
    for (uint16_t i = 0; i < blockCount; ++i) {
        reportPlace("block ", blocks[i].segment);
        reportText(" ");
        reportNumber(blocks[i].paragraphs);
        reportText("\r\n");
    }
}
#endif

}  // namespace vx
