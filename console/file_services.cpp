/*
 * Opens files for reading and turns DOS results into handles, writing any failure message once;
 * currentPosition asks DOS for a zero-byte move from the current point.
 */
#include "console/file_services.h"

#include "console/console_text.h"
#include "console/dos_messages.h"
#include "platform/dos_calls.h"

namespace vx {

uint16_t reportOpenFailure(DosResult outcome, const char* name) {
    if (outcome.error == DOS_OK) return outcome.value;
    if (outcome.error < 6) {
        const MessageScope message;
        writeText("Could not open ");
        writeLine(name);
    } else {
        reportDosError(outcome.error);
    }
    return INVALID_HANDLE;
}

uint16_t openFile(const char* name) {
    return reportOpenFailure(dos::openFile(name, DOS_OPEN_READ), name);
}

uint32_t currentPosition(uint16_t handle) {
    // A zero-byte move leaves the file where it is and returns its position.
    return dos::moveFilePointer(handle, 0, DOS_SEEK_CURRENT).position;
}

}  // namespace vx
