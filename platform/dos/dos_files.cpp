/*
 * File and directory services as thin wrappers over INT 21h handle calls, each turning the carry
 * flag and AX into a DosResult or DosPosition. Reads and writes go through transfer, which splits
 * a buffer into pieces that each stay inside one segment, so that DS:DX reaches every byte. Paths
 * with '?' or '*' are refused before DOS sees them. Closing, deleting and renaming pass handles
 * and paths on to the temporary-file bookkeeping, and find-first lends DOS a local transfer area
 * for the length of the search.
 */
#include "platform/dos/dos_files.h"

#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_registers.h"
#include "platform/dos/dos_temporary_file.h"
#include "platform/dos/far_address.h"

namespace vx {

namespace {

constexpr uint16_t OPEN = 0x3D00;
constexpr uint16_t READ = 0x3F00;
constexpr uint16_t WRITE = 0x4000;
constexpr uint16_t CLOSE = 0x3E00;
constexpr uint16_t DELETE = 0x4100;
constexpr uint16_t SEEK = 0x4200;
constexpr uint16_t GET_ATTRIBUTES = 0x4300;
constexpr uint16_t SET_DATE_TIME = 0x5701;
constexpr uint16_t GET_TRANSFER_AREA = 0x2F00;
constexpr uint16_t SET_TRANSFER_AREA = 0x1A00;
constexpr uint16_t FIND_FIRST = 0x4E00;
// The find-first record DOS writes into the transfer area is 43 bytes.
constexpr uint16_t FIND_RECORD_SIZE = 43;

}  // namespace

#ifdef VELDORAX_DOS_MEMORY_REPORT
// Calls of 3Fh, for the memory report.
uint32_t dosReadCalls = 0;
#endif

namespace {

// The value is AX only on success; on error it is 0, so the error code never also shows up as a
// value.
DosResult resultOf(const DosRegisters& registers) {
    const uint16_t error = dosErrorOf(registers);
    return {error, error == DOS_OK ? static_cast<uint16_t>(registers.eax) : uint16_t{0}};
}

// 3Fh and 40h on a buffer anywhere in memory, in pieces that stay within one
// segment; a short count ends the transfer as DOS gave it.
DosResult transfer(uint16_t function, uint16_t handle, const uint8_t* buffer, uint16_t count) {
    // done counts the bytes moved so far; it never passes count, so it fits in 16 bits.
    uint16_t done = 0;
    while (done < count) {
        const FarAddress address = farAddressOf(buffer + done);
        const uint32_t left = static_cast<uint32_t>(count - done);
        // Bytes left before the offset wraps: at offset 0xFFF0 room is 16, so a 100-byte transfer
        // moves 16 bytes here and the other 84 on the next pass.
        const uint32_t room = 0x10000u - address.offset;
        const auto piece = static_cast<uint16_t>(left < room ? left : room);
#ifdef VELDORAX_DOS_MEMORY_REPORT
        if (function == READ) ++dosReadCalls;
#endif
        DosRegisters registers{};
        registers.ebx = handle;
        registers.ecx = piece;
        registers.ds = address.segment;
        registers.edx = address.offset;
        registers = dosCall(function, registers);
        if (const uint16_t error = dosErrorOf(registers); error != DOS_OK) {
            // An error before any byte moved is reported; after some bytes have moved, the count
            // moved so far is returned as a success.
            if (done == 0) return {error, 0};
            break;
        }
        const auto moved = static_cast<uint16_t>(registers.eax);
        done = static_cast<uint16_t>(done + moved);
        // Fewer bytes than asked means the end of the file or a full disk, so asking again would
        // not help.
        if (moved < piece) break;
    }
    return {DOS_OK, done};
}

}  // namespace

DosResult dosOpenFile(DosServices*, const char* path, uint8_t accessMode) {
    if (hasWildcard(path)) return {DOS_PATH_NOT_FOUND, 0};
    if (accessMode > DOS_OPEN_READ_WRITE) return {DOS_INVALID_FUNCTION, 0};
    // The access mode goes in AL, ORed into the function number that is in AH.
    const DosResult opened = resultOf(dosCall(OPEN | accessMode, registersPointingAt(path)));
    // No handle may look like the core's "refused".
    if (opened.error == DOS_OK && opened.value == 0xFFFF) return {DOS_TOO_MANY_OPEN_FILES, 0};
    return opened;
}

DosResult dosReadFile(DosServices*, uint16_t handle, uint8_t* buffer, uint16_t count) {
    return transfer(READ, handle, buffer, count);
}

DosResult dosWriteFile(DosServices*, uint16_t handle, const uint8_t* buffer, uint16_t count) {
    // A write of 0 bytes would cut the file at its position.
    if (count == 0) return {DOS_OK, 0};
    return transfer(WRITE, handle, buffer, count);
}

DosPosition dosMoveFilePointer(DosServices*, uint16_t handle, int32_t distance, uint8_t method) {
    if (method > DOS_SEEK_END) return {DOS_INVALID_FUNCTION, 0};
    DosRegisters registers{};
    registers.ebx = handle;
    const auto bits = static_cast<uint32_t>(distance);
    // CX:DX takes the signed distance as 32 bits with the high word in CX; -1 becomes CX = 0xFFFF
    // and DX = 0xFFFF.
    registers.ecx = bits >> 16;
    registers.edx = bits & 0xFFFF;
    registers = dosCall(SEEK | method, registers);
    if (const uint16_t error = dosErrorOf(registers); error != DOS_OK) return {error, 0};
    // DOS returns the new position in DX:AX.
    return {DOS_OK, ((registers.edx & 0xFFFF) << 16) | (registers.eax & 0xFFFF)};
}

DosResult dosCloseFile(DosServices*, uint16_t handle) {
    DosRegisters registers{};
    registers.ebx = handle;
    const DosResult closed = resultOf(dosCall(CLOSE, registers));
    // Called whether or not DOS reported an error for the close.
    noteClosedHandle(handle);
    return {closed.error, 0};
}

DosResult dosDeleteFile(DosServices*, const char* path) {
    if (hasWildcard(path)) return {DOS_PATH_NOT_FOUND, 0};
    const DosResult deleted = resultOf(dosCall(DELETE, registersPointingAt(path)));
    // Only a deletion that DOS confirmed is passed on to forgetPendingTemporaryFile.
    if (deleted.error == DOS_OK) forgetPendingTemporaryFile(path);
    return {deleted.error, 0};
}

DosResult dosSetFileDateTime(DosServices*, uint16_t handle, uint16_t date, uint16_t time) {
    DosRegisters registers{};
    registers.ebx = handle;
    registers.ecx = time;
    registers.edx = date;
    // CX takes the time and DX the date, the order 5701h expects.
    return {resultOf(dosCall(SET_DATE_TIME, registers)).error, 0};
}

DosResult dosFindFirstFile(DosServices*, const char* path, uint16_t attributes) {
    if (hasWildcard(path)) return {DOS_PATH_NOT_FOUND, 0};
    // The search writes its record into the transfer area: lend it one of
    // ours, so that the PSP's (which holds the command tail) stays as it was.
    const DosRegisters previous = dosCall(GET_TRANSFER_AREA);
    // The record lives on the stack only for this call; the previous area is put back before the
    // function returns.
    uint8_t record[FIND_RECORD_SIZE];
    DosRegisters area = registersPointingAt(record);
    dosCall(SET_TRANSFER_AREA, area);

    DosRegisters search = registersPointingAt(path);
    search.ecx = attributes;
    // Only the error is kept: callers learn whether a match exists, not which file matched.
    const uint16_t error = dosErrorOf(dosCall(FIND_FIRST, search));

    DosRegisters restore{};
    // 2Fh returned the old area in ES:BX, while 1Ah wants it in DS:DX.
    restore.ds = previous.es;
    restore.edx = previous.ebx & 0xFFFF;
    dosCall(SET_TRANSFER_AREA, restore);
    return {error, 0};
}

DosResult dosGetFileAttributes(DosServices*, const char* path) {
    if (hasWildcard(path)) return {DOS_PATH_NOT_FOUND, 0};
    const DosRegisters registers = dosCall(GET_ATTRIBUTES, registersPointingAt(path));
    if (const uint16_t error = dosErrorOf(registers); error != DOS_OK) return {error, 0};
    // The attributes come back in CX.
    return {DOS_OK, static_cast<uint16_t>(registers.ecx)};
}

}  // namespace vx
