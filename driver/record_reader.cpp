#include "driver/record_reader.h"

#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/exit_code.h"
#include "console/file_services.h"
#include "driver/archive_listing.h"
#include "driver/run_options.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t MAX_NAME_LENGTH = 12;
constexpr uint16_t MAX_EXTENSION_WITH_DOT = 4;

uint8_t* headerBytes() { return reinterpret_cast<uint8_t*>(&context.header); }

// marker 0, method 0xFF, the 27 bytes from name on 0xFF.
void clearHeader() {
    uint8_t* bytes = headerBytes();
    bytes[0] = 0;
    for (uint16_t i = 1; i < MEMBER_HEADER_SIZE; ++i) bytes[i] = 0xFF;
}

// 1 when context.header is plausible.
uint16_t isHeaderValid() { return isMemberHeaderPlausible(context.header); }

// Steps over a damaged record: searches byte by byte, from the byte behind
// the record's start, for the next plausible member header.
uint16_t resynchronise(uint32_t recordStart) {
    const MessageScope message;
    writeLine("Warning!  Encountered bad archive header!");
    // A damaged archive must not end the run as a success; every archive
    // ends with its end record, so one that ends without it is damaged too.
    raiseExitCode(1);
    uint32_t position = recordStart + 1;
    dos::moveFilePointer(context.archiveHandle, static_cast<int32_t>(position), DOS_SEEK_START);
    while (true) {
        uint8_t byte = 0;
        const DosResult read = dos::readFile(context.archiveHandle, &byte, 1);
        if (read.error != DOS_OK) {
            reportDosError(read.error);
            return 0;
        }
        if (read.value == 0) return 0;
        const uint32_t markerAt = position++;
        if (byte != MEMBER_MARKER) continue;

        clearHeader();
        context.header.marker = MEMBER_MARKER;
        const DosResult rest =
            dos::readFile(context.archiveHandle, headerBytes() + 1, MEMBER_HEADER_SIZE - 1);
        if (rest.error != DOS_OK) {
            reportDosError(rest.error);
            return 0;
        }
        if (!isHeaderValid()) {
            // Go on behind the false marker, so a marker among the rejected bytes is tried too.
            dos::moveFilePointer(context.archiveHandle, static_cast<int32_t>(position),
                                 DOS_SEEK_START);
            continue;
        }
        writeText("Skipped ");
        writeDecimal(markerAt + 1 - recordStart);
        writeLine(" bytes.");
        return context.header.method == END_METHOD ? 0 : 1;
    }
}

}  // namespace

uint16_t isMemberHeaderPlausible(const MemberHeader& header) {
    if (header.method > 10) return 0;
    if (header.method == END_METHOD) return 1;
    if (static_cast<int16_t>(header.packedSize >> 16) < 0) return 0;
    if ((header.originalSize >> 16) > (MAX_ORIGINAL_SIZE >> 16)) return 0;

    uint16_t length = 0;
    while (length < MAX_NAME_LENGTH) {
        const auto c = static_cast<uint8_t>(header.name[length]);
        if (c <= 0x20 || c >= 0x7F) break;
        ++length;
    }
    if (header.name[length] != '\0') return 0;

    uint16_t dot = 0;
    while (dot < length && header.name[dot] != '.') ++dot;
    if (length - dot > MAX_EXTENSION_WITH_DOT) return 0;
    for (uint16_t i = dot + 1; i < length; ++i) {
        if (header.name[i] == '.') return 0;
    }
    return 1;
}

uint16_t readNextHeader() {
    while (true) {
        const uint32_t recordStart = currentPosition(context.archiveHandle);
        clearHeader();
        const DosResult start = dos::readFile(context.archiveHandle, headerBytes(), 2);
        if (start.error != DOS_OK) {
            reportDosError(start.error);
            return 0;
        }

        if (context.header.marker == TEXT_MARKER) {
            uint8_t* text = dos::segmentAddress(context.inputSegment);
            const uint16_t length = context.header.method;
            const DosResult read = dos::readFile(context.archiveHandle, text, length);
            if (read.error != DOS_OK) {
                reportDosError(read.error);
                return 0;
            }
            text[read.value] = '\0';
            // A listing marks a text as one. A text cut short by the end of
            // the file leaves the next read there: the bad record that the
            // end of the file reads as.
            if (runOptions.mode == RunMode::List) {
                listText(reinterpret_cast<const char*>(text));
            } else {
                writeLine(reinterpret_cast<const char*>(text));
            }
            continue;
        }

        if (context.header.marker == MEMBER_MARKER) {
            const DosResult rest =
                dos::readFile(context.archiveHandle, headerBytes() + 2, MEMBER_HEADER_SIZE - 2);
            if (rest.error != DOS_OK) {
                reportDosError(rest.error);
                return 0;
            }
            if (isHeaderValid()) return context.header.method == END_METHOD ? 0 : 1;
        }
        return resynchronise(recordStart);
    }
}

}  // namespace vx
