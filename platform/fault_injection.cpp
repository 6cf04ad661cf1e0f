/*
 * Wraps another DosServices table so tests can make a chosen call fail. initFaultInjector fills
 * the injector's own table with the functions here; each recovers the injector from self->context,
 * counts the call, and either answers the planned failure or forwards to inner. A plan names
 * services by bitmask, the position n among calls to those services, the DOS code to answer, and
 * whether later calls fail too. planShortWrite instead lets the nth write store fewer bytes.
 * Console traits, segments, the archive start, command words, name queries, the separator and
 * terminate pass straight through uncounted.
 */
#include "platform/fault_injection.h"

namespace vx {

namespace {

// context points at the FaultInjector, as initFaultInjector sets it; self must be that injector's
// table.
FaultInjector& injectorOf(DosServices* self) { return *static_cast<FaultInjector*>(self->context); }

// Counts the call; true when it is the planned one, which then does not
// reach the wrapped table (a short write still does, with fewer bytes).
bool strikes(FaultInjector& injector, ServiceId id) {
    // calls counts every call per service, in the mask or not, and no new plan resets it.
    ++injector.calls[id];
    if ((injector.faultMask & serviceBit(id)) == 0) return false;
    // maskedCalls counts only calls to masked services, so n picks among them together: with read
    // and write masked and n 3, the third read-or-write call fails.
    ++injector.maskedCalls;
    // faultAt 0 means no plan; the calls before the nth pass.
    if (injector.faultAt == 0 || injector.maskedCalls < injector.faultAt) return false;
    // Past the nth call, calls pass unless the fault persists, so a one-shot plan strikes exactly
    // once.
    if (injector.maskedCalls > injector.faultAt && !injector.faultPersists) return false;
    if (!injector.faultFired) injector.firedService = id;  // the first one hit
    injector.faultFired = true;
    return true;
}

// value 0: a refused call has nothing to report.
DosResult failure(const FaultInjector& injector) { return {injector.faultCode, 0}; }

void displayChar(DosServices* self, uint8_t character) {
    FaultInjector& injector = injectorOf(self);
    // A display call has no result to fail, so a strike drops the character.
    if (strikes(injector, SERVICE_DISPLAY_CHAR)) return;
    injector.inner->displayChar(injector.inner, character);
}

// Console output of either style counts as display calls.
void writeConsole(DosServices* self, ConsoleStream stream, const uint8_t* bytes, uint16_t count) {
    FaultInjector& injector = injectorOf(self);
    // Sharing SERVICE_DISPLAY_CHAR lets one plan cover both console styles.
    if (strikes(injector, SERVICE_DISPLAY_CHAR)) return;
    injector.inner->writeConsole(injector.inner, stream, bytes, count);
}

ConsoleTraits consoleTraits(DosServices* self) {
    // Never counted or struck, so the console style is always that of inner.
    DosServices* inner = injectorOf(self).inner;
    return inner->consoleTraits(inner);
}

uint16_t readKey(DosServices* self) {
    FaultInjector& injector = injectorOf(self);
    // A struck key read looks like the end of input.
    if (strikes(injector, SERVICE_READ_KEY)) return KEY_INPUT_ENDED;
    return injector.inner->readKey(injector.inner);
}

DosResult openFile(DosServices* self, const char* path, uint8_t accessMode) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_OPEN)) return failure(injector);
    return injector.inner->openFile(injector.inner, path, accessMode);
}

DosResult createUniqueFile(DosServices* self, char* path, uint16_t size) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_CREATE_UNIQUE)) return failure(injector);
    return injector.inner->createUniqueFile(injector.inner, path, size);
}

DosResult readFile(DosServices* self, uint16_t handle, uint8_t* buffer, uint16_t count) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_READ)) return failure(injector);
    return injector.inner->readFile(injector.inner, handle, buffer, count);
}

DosResult writeFile(DosServices* self, uint16_t handle, const uint8_t* buffer, uint16_t count) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_WRITE)) {
        // Short-write example: storedCount 10 and count 512 store 10 bytes; inner's answer comes
        // back as it is, with error 0 and the short count.
        if (!injector.faultIsShortWrite) return failure(injector);
        // A full disk: what fits is stored, and the write still succeeds.
        const uint16_t stored = count < injector.shortCount ? count : injector.shortCount;
        return injector.inner->writeFile(injector.inner, handle, buffer, stored);
    }
    return injector.inner->writeFile(injector.inner, handle, buffer, count);
}

DosPosition moveFilePointer(DosServices* self, uint16_t handle, int32_t distance,
                            uint8_t method) {
    FaultInjector& injector = injectorOf(self);
    // A struck seek answers position 0 beside the fault code.
    if (strikes(injector, SERVICE_SEEK)) return {injector.faultCode, 0};
    return injector.inner->moveFilePointer(injector.inner, handle, distance, method);
}

DosResult closeFile(DosServices* self, uint16_t handle) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_CLOSE)) return failure(injector);
    return injector.inner->closeFile(injector.inner, handle);
}

DosResult deleteFile(DosServices* self, const char* path) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_DELETE)) return failure(injector);
    return injector.inner->deleteFile(injector.inner, path);
}

DosResult renameFile(DosServices* self, const char* from, const char* to) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_RENAME)) return failure(injector);
    return injector.inner->renameFile(injector.inner, from, to);
}

DosResult replaceFile(DosServices* self, const char* from, const char* to) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_REPLACE)) return failure(injector);
    return injector.inner->replaceFile(injector.inner, from, to);
}

DosResult setFileDateTime(DosServices* self, uint16_t handle, uint16_t date, uint16_t time) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_SET_DATE_TIME)) return failure(injector);
    return injector.inner->setFileDateTime(injector.inner, handle, date, time);
}

DosResult findFirstFile(DosServices* self, const char* path, uint16_t attributes) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_FIND_FIRST)) return failure(injector);
    return injector.inner->findFirstFile(injector.inner, path, attributes);
}

DosResult getFileAttributes(DosServices* self, const char* path) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_GET_ATTRIBUTES)) return failure(injector);
    return injector.inner->getFileAttributes(injector.inner, path);
}

DosResult holdFolder(DosServices* self, const char* folder, const char* prefix) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_HOLD_FOLDER)) return failure(injector);
    return injector.inner->holdFolder(injector.inner, folder, prefix);
}

DosResult allocateMemory(DosServices* self, uint16_t paragraphs) {
    FaultInjector& injector = injectorOf(self);
    // A refused allocation has no free block to report.
    if (strikes(injector, SERVICE_ALLOCATE)) return failure(injector);
    return injector.inner->allocateMemory(injector.inner, paragraphs);
}

DosResult resizeMemory(DosServices* self, uint16_t segment, uint16_t paragraphs) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_RESIZE)) return failure(injector);
    return injector.inner->resizeMemory(injector.inner, segment, paragraphs);
}

uint8_t* segmentAddress(DosServices* self, uint16_t segment) {
    // Address translation is never counted or struck.
    DosServices* inner = injectorOf(self).inner;
    return inner->segmentAddress(inner, segment);
}

uint16_t programSegment(DosServices* self) {
    DosServices* inner = injectorOf(self).inner;
    return inner->programSegment(inner);
}

DosResult programPath(DosServices* self, char* buffer, uint16_t size) {
    FaultInjector& injector = injectorOf(self);
    if (strikes(injector, SERVICE_PROGRAM_PATH)) return failure(injector);
    return injector.inner->programPath(injector.inner, buffer, size);
}

DosPosition archiveStart(DosServices* self) {
    DosServices* inner = injectorOf(self).inner;
    return inner->archiveStart(inner);
}

const char* commandWord(DosServices* self, uint16_t index) {
    DosServices* inner = injectorOf(self).inner;
    return inner->commandWord(inner, index);
}

char switchCharacter(DosServices* self) {
    DosServices* inner = injectorOf(self).inner;
    return inner->switchCharacter(inner);
}

uint16_t refusesName(DosServices* self, const char* name) {
    DosServices* inner = injectorOf(self).inner;
    return inner->refusesName(inner, name);
}

const char* programName(DosServices* self) {
    DosServices* inner = injectorOf(self).inner;
    return inner->programName(inner);
}

char pathSeparator(DosServices* self) {
    DosServices* inner = injectorOf(self).inner;
    return inner->pathSeparator(inner);
}

void terminate(DosServices* self, uint8_t returnCode) {
    // Never struck, so a plan cannot keep the process from ending.
    DosServices* inner = injectorOf(self).inner;
    inner->terminate(inner, returnCode);
}

void clearPlan(FaultInjector* injector) {
    // Resets only the plan, maskedCalls and the fired record; calls and inner stay. SERVICE_COUNT
    // in firedService means nothing fired yet.
    injector->maskedCalls = 0;
    injector->faultMask = 0;
    injector->faultAt = 0;
    injector->faultPersists = false;
    injector->faultCode = DOS_OK;
    injector->faultIsShortWrite = false;
    injector->shortCount = 0;
    injector->faultFired = false;
    injector->firedService = SERVICE_COUNT;
}

}  // namespace

void initFaultInjector(FaultInjector* injector, DosServices* inner) {
    // Every entry is set, and context points back at the injector so each function above can find
    // it.
    injector->services = DosServices{
        .context = injector,
        .displayChar = displayChar,
        .writeConsole = writeConsole,
        .consoleTraits = consoleTraits,
        .readKey = readKey,
        .openFile = openFile,
        .createUniqueFile = createUniqueFile,
        .readFile = readFile,
        .writeFile = writeFile,
        .moveFilePointer = moveFilePointer,
        .closeFile = closeFile,
        .deleteFile = deleteFile,
        .renameFile = renameFile,
        .replaceFile = replaceFile,
        .setFileDateTime = setFileDateTime,
        .findFirstFile = findFirstFile,
        .getFileAttributes = getFileAttributes,
        .holdFolder = holdFolder,
        .allocateMemory = allocateMemory,
        .resizeMemory = resizeMemory,
        .segmentAddress = segmentAddress,
        .programSegment = programSegment,
        .programPath = programPath,
        .archiveStart = archiveStart,
        .commandWord = commandWord,
        .switchCharacter = switchCharacter,
        .refusesName = refusesName,
        .programName = programName,
        .pathSeparator = pathSeparator,
        .terminate = terminate,
    };
    injector->inner = inner;
    // calls is zeroed only here, so counts add up across later plans.
    for (uint32_t& count : injector->calls) count = 0;
    clearPlan(injector);
}

void planFault(FaultInjector* injector, uint32_t mask, uint32_t n, uint16_t dosCode) {
    // Clearing first restarts maskedCalls, so n counts from the moment of the plan.
    clearPlan(injector);
    injector->faultMask = mask;
    injector->faultAt = n;
    injector->faultCode = dosCode;
}

void planPersistentFault(FaultInjector* injector, uint32_t mask, uint32_t n, uint16_t dosCode) {
    planFault(injector, mask, n, dosCode);
    // Set after planFault, whose clearPlan would otherwise reset it.
    injector->faultPersists = true;
}

void planShortWrite(FaultInjector* injector, uint32_t n, uint16_t storedCount) {
    clearPlan(injector);
    // Only writes are masked, faultCode stays DOS_OK and the plan is one-shot: the nth write is
    // short, and later writes are whole.
    injector->faultMask = serviceBit(SERVICE_WRITE);
    injector->faultAt = n;
    injector->faultIsShortWrite = true;
    injector->shortCount = storedCount;
}

}  // namespace vx
