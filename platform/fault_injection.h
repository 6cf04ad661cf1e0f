// A test layer that wraps another DOS service table and makes chosen calls
// fail: the Nth call of a chosen set of services (or, in the persistent mode,
// the Nth and every later one) fails with a chosen DOS code, or the Nth write
// stores fewer bytes than asked. Every other call goes through to the wrapped
// table unchanged.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

namespace vx {

enum ServiceId : uint8_t {
    SERVICE_DISPLAY_CHAR,
    SERVICE_READ_KEY,
    SERVICE_OPEN,
    SERVICE_CREATE_UNIQUE,
    SERVICE_READ,
    SERVICE_WRITE,
    SERVICE_SEEK,
    SERVICE_CLOSE,
    SERVICE_DELETE,
    SERVICE_RENAME,
    SERVICE_REPLACE,
    SERVICE_SET_DATE_TIME,
    SERVICE_FIND_FIRST,
    SERVICE_GET_ATTRIBUTES,
    SERVICE_ALLOCATE,
    SERVICE_RESIZE,
    SERVICE_PROGRAM_PATH,
    SERVICE_HOLD_FOLDER,
    SERVICE_COUNT
};

constexpr uint32_t serviceBit(ServiceId id) { return uint32_t{1} << id; }

// Every service that touches a file.
inline constexpr uint32_t FILE_SERVICES =
    serviceBit(SERVICE_OPEN) | serviceBit(SERVICE_CREATE_UNIQUE) | serviceBit(SERVICE_READ) |
    serviceBit(SERVICE_WRITE) | serviceBit(SERVICE_SEEK) | serviceBit(SERVICE_CLOSE) |
    serviceBit(SERVICE_DELETE) | serviceBit(SERVICE_RENAME) | serviceBit(SERVICE_REPLACE) |
    serviceBit(SERVICE_SET_DATE_TIME) | serviceBit(SERVICE_FIND_FIRST) |
    serviceBit(SERVICE_GET_ATTRIBUTES);

struct FaultInjector {
    DosServices services;  // the wrapping table; install &services
    DosServices* inner;    // the wrapped table

    uint32_t calls[SERVICE_COUNT];  // calls seen per service
    uint32_t maskedCalls;           // calls seen among faultMask
    uint32_t faultMask;             // services the planned fault counts
    uint32_t faultAt;               // 1-based call among faultMask that fails; 0 = none
    bool faultPersists;             // every call from faultAt on fails
    uint16_t faultCode;             // DOS code of the failure
    bool faultIsShortWrite;         // the failing call is a write that stores shortCount bytes
    uint16_t shortCount;
    bool faultFired;                // the planned fault has happened
    ServiceId firedService;         // which service it hit first
};

// Wraps inner with no fault planned; counts start at 0.
void initFaultInjector(FaultInjector* injector, DosServices* inner);

// The nth call (1-based) among the services in mask fails with dosCode.
// Counting starts afresh with each plan; the fault happens once.
void planFault(FaultInjector* injector, uint32_t mask, uint32_t n, uint16_t dosCode);

// The nth call (1-based) among the services in mask and every later one
// fail with dosCode, as a disk that went away stays away.
void planPersistentFault(FaultInjector* injector, uint32_t mask, uint32_t n, uint16_t dosCode);

// The nth write (1-based) stores only storedCount bytes (if it asked for more)
// and reports success with that count, as a full disk does. The fault counts
// as fired when the nth write comes, even if it asked for no more than that.
void planShortWrite(FaultInjector* injector, uint32_t n, uint16_t storedCount);

}  // namespace vx
