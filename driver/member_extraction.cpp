#include "driver/member_extraction.h"

#include "console/console_text.h"
#include "console/file_services.h"
#include "console/prompt.h"
#include "driver/expansion_loop.h"
#include "driver/extraction_context.h"
#include "driver/program_entry.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t OUTPUT_PATH_SIZE = 80;
constexpr uint16_t EXISTENCE_MASK = DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

bool isExpandable(uint8_t method) {
    return method == METHOD_STORED || method == METHOD_RUN_LENGTH || method == METHOD_LZW_RLE ||
           method == METHOD_LZW || method == METHOD_ADAPTIVE;
}

// A name with a path or drive character could land outside the target folder.
bool isUnsafeName(const char* name) {
    for (; *name != '\0'; ++name) {
        if (*name == '/' || *name == '\\' || *name == ':') return true;
    }
    return false;
}

bool isNothingFound(uint16_t error) {
    return error == DOS_FILE_NOT_FOUND || error == DOS_PATH_NOT_FOUND || error == DOS_NO_MORE_FILES;
}

uint16_t lengthOf(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Copies text behind what is already in buffer at offset; returns the new end.
uint16_t append(char* buffer, uint16_t offset, const char* text) {
    while (*text != '\0') buffer[offset++] = *text++;
    buffer[offset] = '\0';
    return offset;
}

// A refusal of a file the member needs: reported like a refused create.
// Below code 6 the run goes on, but the member is missing, so it counts.
void reportRefused(uint16_t error, const char* outputPath) {
    reportOpenFailure(DosResult{error, 0}, outputPath);
    raiseExitCode(1);
}

// The target is refused before anything is written when a create over it
// would be refused: a read-only file or a directory.
bool targetCanBeReplaced(const char* outputPath) {
    const DosResult attributes = dos::getFileAttributes(outputPath);
    if (attributes.error == DOS_FILE_NOT_FOUND) return true;
    if (attributes.error != DOS_OK) {
        reportRefused(attributes.error, outputPath);
        return false;
    }
    if (attributes.value & (DOS_ATTR_READ_ONLY | DOS_ATTR_DIRECTORY)) {
        reportRefused(DOS_ACCESS_DENIED, outputPath);
        return false;
    }
    return true;
}

}  // namespace

void extractMember(const char* targetPrefix) {
    const MemberHeader& header = context.header;
    if (!isExpandable(header.method)) {
        writeText("compression type ");
        writeDecimal(header.method);
        writeLine(" not supported.");
        raiseExitCode(1);
        return;
    }
    if (isUnsafeName(header.name)) {
        writeText("Unsafe file name ");
        writeText(header.name);
        writeLine(" skipped.");
        raiseExitCode(1);
        return;
    }
    if (lengthOf(targetPrefix) + lengthOf(header.name) >= OUTPUT_PATH_SIZE) {
        writeText("Path too long: ");
        writeText(targetPrefix);
        writeLine(header.name);
        raiseExitCode(1);
        return;
    }

    char outputPath[OUTPUT_PATH_SIZE];
    append(outputPath, append(outputPath, 0, targetPrefix), header.name);

    const DosResult found = dos::findFirstFile(outputPath, EXISTENCE_MASK);
    if (found.error == DOS_OK) {
        writeText(outputPath);
        writeText(" exists.  Overwrite it?");
        if (!askYesNo()) return;
    } else if (!isNothingFound(found.error)) {
        // A search that failed may have missed a file: never replace one unasked.
        reportRefused(found.error, outputPath);
        return;
    }
    if (!targetCanBeReplaced(outputPath)) return;

    // The member is expanded into a new file beside the target, which replaces
    // the target only once it is complete, so a failure never costs the old file.
    char temporaryPath[UNIQUE_PATH_SIZE];
    append(temporaryPath, 0, targetPrefix);
    const DosResult created = dos::createUniqueFile(temporaryPath, UNIQUE_PATH_SIZE);
    if (created.error != DOS_OK) {
        reportRefused(created.error, outputPath);
        return;
    }
    context.outputHandle = created.value;

    const uint16_t expanded = expandMember();
    dos::setFileDateTime(context.outputHandle, header.date, header.time);
    dos::closeFile(context.outputHandle);
    if (!expanded) {
        dos::deleteFile(temporaryPath);
        return;
    }
    const DosResult replaced = dos::replaceFile(temporaryPath, outputPath);
    if (replaced.error != DOS_OK) {
        reportRefused(replaced.error, outputPath);
        dos::deleteFile(temporaryPath);
    }
}

}  // namespace vx
