#include "driver/member_extraction.h"

#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/exit_code.h"
#include "console/file_services.h"
#include "console/member_line.h"
#include "console/prompt.h"
#include "driver/expansion_loop.h"
#include "driver/extraction_context.h"
#include "driver/run_options.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t OUTPUT_PATH_SIZE = 80;
constexpr uint16_t EXISTENCE_MASK = DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

bool isNothingFound(uint16_t error) {
    return error == DOS_FILE_NOT_FOUND || error == DOS_PATH_NOT_FOUND || error == DOS_NO_MORE_FILES;
}

// Copies text behind what is already in buffer at offset; returns the new end.
uint16_t append(char* buffer, uint16_t offset, const char* text) {
    while (*text != '\0') buffer[offset++] = *text++;
    buffer[offset] = '\0';
    return offset;
}

// A refusal of a file the member needs: reported like a refused create.
// Below code 6 the run goes on, but the member is missing, so it counts.
// From 6 on the error table's message ends the run; it names the member,
// which the table's message alone would not.
void reportRefused(uint16_t error, const char* outputPath) {
    const MessageScope message;
    if (error < 6) {
        reportOpenFailure(DosResult{error, 0}, outputPath);
        raiseExitCode(1);
        return;
    }
    writeText(outputPath);
    writeText(": ");
    reportDosError(error == DOS_DISK_FULL ? ERROR_DISK_FULL : error);
}

// The member's line ends in "Finished." only once its file is complete
// (and, when extracting, stands under its name with its date).
void reportFinished() {
    if (!runOptions.quiet) closeMemberLine("Finished.");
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

// The question about the file at outputPath; an answer for every later
// file becomes the run's rule.
bool askToReplace(const char* outputPath) {
    const MessageScope message;
    writeText(outputPath);
    writeText(" exists.  Overwrite it?");
    switch (askYesNo()) {
        case Answer::Yes: return true;
        case Answer::No: return false;
        case Answer::All: runOptions.replace = ReplaceRule::Always; return true;
        case Answer::SkipAll: runOptions.replace = ReplaceRule::Never; return false;
        case Answer::None: break;
    }
    // Said once: the rule asks no more.
    writeLine("No more input: files that exist are kept.");
    runOptions.replace = ReplaceRule::Never;
    return false;
}

// Whether the file at outputPath, which is there, may be replaced: as the
// run's rule says, or as the user answers.
bool mayReplace(const char* outputPath) {
    switch (runOptions.replace) {
        case ReplaceRule::Always: return true;
        case ReplaceRule::Never:
            if (!runOptions.quiet) {
                writeText(outputPath);
                writeLine(" exists.  Not overwritten.");
            }
            return false;
        case ReplaceRule::Ask: break;
    }
    return askToReplace(outputPath);
}

// Puts the expanded temporary file in place and ends the member's line. A
// target that was not there when the member began is never replaced
// unasked: if another program put a file there meanwhile, the question
// comes now, on a line of its own below the bar, and its answer ends it.
void putInPlace(const char* temporaryPath, const char* outputPath, bool replacing) {
    DosResult placed = replacing ? dos::replaceFile(temporaryPath, outputPath)
                                 : dos::renameFile(temporaryPath, outputPath);
    bool asked = false;
    if (!replacing && placed.error == DOS_FILE_EXISTS) {
        asked = runOptions.replace != ReplaceRule::Always;
        // Below the bar in the DOS console; the Unix one sets the line aside.
        if (asked && !runOptions.quiet && consoleStyle() == ConsoleStyle::Dos) writeLineBreak();
        if (!mayReplace(outputPath)) {
            dos::deleteFile(temporaryPath);
            return;
        }
        placed = dos::replaceFile(temporaryPath, outputPath);
    }
    if (placed.error != DOS_OK) {
        reportRefused(placed.error, outputPath);
        dos::deleteFile(temporaryPath);
        return;
    }
    if (!asked) reportFinished();
}

// The complete temporary file, dated and closed; false (reported, the file
// removed) when either fails, since a failed close may have lost data.
bool closeDated(uint16_t handle, const char* temporaryPath, const char* outputPath) {
    const MemberHeader& header = context.header;
    const DosResult dated = dos::setFileDateTime(handle, header.date, header.time);
    const DosResult closed = dos::closeFile(handle);
    if (closed.error != DOS_OK) {
        const MessageScope message;
        nameMemberInMessage();
        reportDosError(closed.error);
    } else if (dated.error != DOS_OK) {
        const MessageScope message;
        writeText("Could not set the date of ");
        writeLine(outputPath);
        raiseExitCode(1);
    } else {
        return true;
    }
    dos::deleteFile(temporaryPath);
    return false;
}

}  // namespace

uint16_t isExpandable(uint8_t method) {
    return method == METHOD_STORED || method == METHOD_RUN_LENGTH || method == METHOD_LZW_RLE ||
           method == METHOD_LZW || method == METHOD_ADAPTIVE;
}

void extractMember(const char* targetPrefix) {
    const MemberHeader& header = context.header;
    if (!isExpandable(header.method)) {
        const MessageScope message;
        // The DOS console says which method only; the Unix one which member.
        if (consoleStyle() == ConsoleStyle::Unix) {
            writeText(header.name);
            writeText(": ");
        }
        writeText("compression type ");
        writeDecimal(header.method);
        writeLine(" not supported.");
        raiseExitCode(1);
        return;
    }
    if (isUnsafeName(header.name) || dos::refusesName(header.name)) {
        const MessageScope message;
        writeText("Unsafe file name ");
        writeText(header.name);
        writeLine(" skipped.");
        raiseExitCode(1);
        return;
    }
    if (runOptions.mode == RunMode::Test) {
        // Expanded into nothing: no file is looked at or made.
        context.outputHandle = INVALID_HANDLE;
        if (expandMember()) reportFinished();
        return;
    }
    if (textLength(targetPrefix) + textLength(header.name) >= OUTPUT_PATH_SIZE) {
        const MessageScope message;
        writeText("Path too long: ");
        writeText(targetPrefix);
        writeLine(header.name);
        raiseExitCode(1);
        return;
    }

    char outputPath[OUTPUT_PATH_SIZE];
    append(outputPath, append(outputPath, 0, targetPrefix), header.name);

    // A link counts as a file here, also one that leads nowhere: it is
    // replaced, never written through.
    const DosResult found = dos::findFirstFile(outputPath, EXISTENCE_MASK);
    const bool exists = found.error == DOS_OK;
    if (exists) {
        if (!mayReplace(outputPath)) return;
    } else if (!isNothingFound(found.error)) {
        // A search that failed may have missed a file: never replace one unasked.
        reportRefused(found.error, outputPath);
        return;
    }
    if (!targetCanBeReplaced(outputPath)) return;

    // The member is expanded into a new file beside the target, which takes
    // the target's place only once it is complete, so a failure never costs
    // the old file.
    char temporaryPath[UNIQUE_PATH_SIZE];
    append(temporaryPath, 0, targetPrefix);
    const DosResult created = dos::createUniqueFile(temporaryPath, UNIQUE_PATH_SIZE);
    if (created.error != DOS_OK) {
        reportRefused(created.error, outputPath);
        return;
    }
    context.outputHandle = created.value;

    if (!expandMember()) {
        dos::closeFile(context.outputHandle);
        dos::deleteFile(temporaryPath);
        return;
    }
    if (!closeDated(context.outputHandle, temporaryPath, outputPath)) return;
    putInPlace(temporaryPath, outputPath, exists);
}

}  // namespace vx
