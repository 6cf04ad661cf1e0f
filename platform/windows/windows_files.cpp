#include "platform/windows/windows_files.h"

#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_paths.h"
#include "platform/windows/windows_temporary_file.h"

namespace vx {

namespace {

// The program keeps two files open at a time. DOS handles begin at 5, behind
// the standard ones.
constexpr uint16_t FIRST_HANDLE = 5;
constexpr uint16_t MAX_FILES = 16;
HANDLE files[MAX_FILES];

HANDLE fileOf(uint16_t handle) {
    if (handle < FIRST_HANDLE || handle >= FIRST_HANDLE + MAX_FILES) return nullptr;
    return files[handle - FIRST_HANDLE];
}

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar; month
// counts from 0 and may lie outside 0 to 11 (it carries into the year).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    month = ((month % 12) + 12) % 12 + 1;
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The calendar day of a count of days since 1970-01-01 (not before it).
SYSTEMTIME civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int64_t month = shiftedMonth + (shiftedMonth < 10 ? 3 : -9);
    SYSTEMTIME result{};
    result.wYear = static_cast<WORD>(yearOfEra + era * 400 + (month <= 2));
    result.wMonth = static_cast<WORD>(month);
    result.wDay = static_cast<WORD>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    return result;
}

}  // namespace

DosResult keepHandle(HANDLE file) {
    for (uint16_t i = 0; i < MAX_FILES; ++i) {
        if (files[i] == nullptr) {
            files[i] = file;
            return {DOS_OK, static_cast<uint16_t>(FIRST_HANDLE + i)};
        }
    }
    CloseHandle(file);
    return {DOS_TOO_MANY_OPEN_FILES, 0};
}

DosResult windowsOpenFile(DosServices*, const char* path, uint8_t accessMode) {
    wchar_t buffer[WIDE_PATH_SIZE];
    const wchar_t* name = widePath(path, buffer);
    if (name == nullptr) return {DOS_PATH_NOT_FOUND, 0};
    DWORD access;
    switch (accessMode) {
    case DOS_OPEN_READ: access = GENERIC_READ; break;
    case DOS_OPEN_WRITE: access = GENERIC_WRITE; break;
    case DOS_OPEN_READ_WRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: return {DOS_INVALID_FUNCTION, 0};
    }
    // Others may go on reading and writing, as under DOS without SHARE; a
    // directory cannot be opened this way (access denied).
    const HANDLE file = CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    // Only files: a device (CON, a port) takes no part in an extraction.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return {DOS_ACCESS_DENIED, 0};
    }
    return keepHandle(file);
}

DosResult windowsReadFile(DosServices*, uint16_t handle, uint8_t* buffer, uint16_t count) {
    const PendingFileGuard held;
    const HANDLE file = fileOf(handle);
    if (file == nullptr) return {DOS_INVALID_HANDLE, 0};
    DWORD got = 0;
    if (!ReadFile(file, buffer, count, &got, nullptr)) return lastError();
    return {DOS_OK, static_cast<uint16_t>(got)};
}

DosResult windowsWriteFile(DosServices*, uint16_t handle, const uint8_t* buffer, uint16_t count) {
    const PendingFileGuard held;
    const HANDLE file = fileOf(handle);
    if (file == nullptr) return {DOS_INVALID_HANDLE, 0};
    uint16_t done = 0;
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(file, buffer + done, count - done, &put, nullptr)) {
            // A full disk is a short write, which the caller reports itself.
            if (isDiskFull(GetLastError())) break;
            return lastError();
        }
        if (put == 0) break;
        done = static_cast<uint16_t>(done + put);
    }
    return {DOS_OK, done};
}

DosPosition windowsMoveFilePointer(DosServices*, uint16_t handle, int32_t distance, uint8_t method) {
    const PendingFileGuard held;
    const HANDLE file = fileOf(handle);
    if (file == nullptr) return {DOS_INVALID_HANDLE, 0};
    LARGE_INTEGER offset;
    DWORD origin;
    switch (method) {
    case DOS_SEEK_START:
        // From the start the distance is an unsigned 32-bit position.
        offset.QuadPart = static_cast<uint32_t>(distance);
        origin = FILE_BEGIN;
        break;
    case DOS_SEEK_CURRENT: offset.QuadPart = distance; origin = FILE_CURRENT; break;
    case DOS_SEEK_END: offset.QuadPart = distance; origin = FILE_END; break;
    default: return {DOS_INVALID_FUNCTION, 0};
    }
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, offset, &position, origin)) {
        return {dosErrorFromWindows(GetLastError()), 0};
    }
    if (position.QuadPart > 0xFFFFFFFFll) return {DOS_GENERAL_FAILURE, 0};
    return {DOS_OK, static_cast<uint32_t>(position.QuadPart)};
}

DosResult windowsCloseFile(DosServices*, uint16_t handle) {
    const PendingFileGuard held;
    const HANDLE file = fileOf(handle);
    if (file == nullptr) return {DOS_INVALID_HANDLE, 0};
    files[handle - FIRST_HANDLE] = nullptr;
    forgetPendingHandle(file);
    if (!CloseHandle(file)) return lastError();
    return {DOS_OK, 0};
}

DosResult windowsSetFileDateTime(DosServices*, uint16_t handle, uint16_t date, uint16_t time) {
    const PendingFileGuard held;
    const HANDLE file = fileOf(handle);
    if (file == nullptr) return {DOS_INVALID_HANDLE, 0};
    // Fields out of range (month 0, day 0, 60 seconds) carry over as the C
    // library's mktime carries them on the other hosts.
    const int64_t days = daysFromCivil((date >> 9) + 1980, ((date >> 5) & 0x0F) - 1, 1) + (date & 0x1F) - 1;
    const int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
    SYSTEMTIME local = civilFromDays(seconds / 86400);
    local.wHour = static_cast<WORD>(seconds % 86400 / 3600);
    local.wMinute = static_cast<WORD>(seconds % 3600 / 60);
    local.wSecond = static_cast<WORD>(seconds % 60);
    // Local time by the zone's rules for that date, summer time included.
    SYSTEMTIME universal;
    FILETIME stamp;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
        !SystemTimeToFileTime(&universal, &stamp)) {
        return {DOS_GENERAL_FAILURE, 0};
    }
    if (!SetFileTime(file, nullptr, &stamp, &stamp)) return lastError();
    return {DOS_OK, 0};
}

}  // namespace vx
