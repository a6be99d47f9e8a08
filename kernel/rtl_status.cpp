// Status code to error number.
#include "kernel/bridge.h"
#include "kernel/rtl_errors.h"

namespace {

// One mapping row; the tables need no order because lookup scans them from the start.
struct status_error {
    uint32_t status;
    uint32_t error;
};

// Used for guest and host callers alike. A status such as 0x00000103 has its own row although it
// is not a failure code.
const status_error kGuestTable[] = {
    {0x00000000, 0},    {0x00000104, 0},    {0x00000102, 1460}, {0x00000103, 997}, {0x80000005, 234},
    {0x80000006, 18},   {0xC0000008, 6},    {0xC000000D, 87},   {0xC0000011, 38},  {0xC0000017, 8},
    {0xC0000022, 5},    {0xC0000023, 122},  {0xC0000034, 2},    {0xC0000035, 183}, {0xC000003A, 3},
    {0xC00000BB, 50},
};

// Rows that only xbox_RtlNtStatusToDosError consults: 0xC0000001 gives 31 there, but 317 through
// the guest bridge.
const status_error kHostExtra[] = {
    {0xC0000001, 31}, {0xC0000002, 120}, {0xC000000F, 2}, {0xC0000021, 1455}, {0xC000009A, 1450}, {0xC0000120, 1223},
};

const uint32_t kUnmapped = 317;

// Leaves *error untouched when nothing matches; rtl_status_to_error relies on this to keep its
// preset kUnmapped.
bool lookup(const status_error* table, size_t count, uint32_t status, uint32_t* error) {
    for (size_t i = 0; i < count; i++) {
        if (table[i].status == status) {
            *error = table[i].error;
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t rtl_status_to_error(uint32_t status) {
    uint32_t error = kUnmapped;
    lookup(kGuestTable, sizeof kGuestTable / sizeof kGuestTable[0], status, &error);
    return error;
}

// Tries the shared table first, then the host rows, and logs a warning before falling back to
// kUnmapped. The guest path falls back silently.
uint32_t xbox_RtlNtStatusToDosError(uint32_t status) {
    uint32_t error;
    if (lookup(kGuestTable, sizeof kGuestTable / sizeof kGuestTable[0], status, &error)) return error;
    if (lookup(kHostExtra, sizeof kHostExtra / sizeof kHostExtra[0], status, &error)) return error;
    xbox_log(XBOX_LOG_WARN, "RTL", "RtlNtStatusToDosError: unmapped status 0x%08X", status);
    return kUnmapped;
}

void bridge_RtlNtStatusToDosError() {
    g_eax = rtl_status_to_error(bridge_arg(0));
}
