// What every kernel bridge is written against. A bridge is `void bridge_X()`
// called by the thunk dispatcher after it has popped the guest return
// address: argument k is the guest word at g_esp + 4k; register exports read
// g_ecx, g_edx (and g_eax). Results go in g_eax (64-bit ones in g_edx:g_eax);
// a bridge without a result sets g_eax = 0. The dispatcher pops the argument
// bytes afterwards; a bridge never moves g_esp itself.
#pragma once
#include <cstdint>

#include "kernel/kernel_log.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

inline uint32_t bridge_arg(int k) {
    return rd32(g_esp + 4u * static_cast<uint32_t>(k));
}

// A 64-bit argument occupying argument words k and k + 1 (low word first).
inline uint64_t bridge_arg64(int k) {
    return uint64_t{bridge_arg(k)} | (uint64_t{bridge_arg(k + 1)} << 32);
}

// Whether [address, address + length) lies inside the 4 GB guest window,
// computed in 64 bits. Guest pointer 0 is "no buffer".
inline bool bridge_range_ok(uint32_t address, uint64_t length) {
    return address != 0 && uint64_t{address} + length <= 0x100000000ull;
}

inline void bridge_result64(uint64_t v) {
    g_eax = static_cast<uint32_t>(v);
    g_edx = static_cast<uint32_t>(v >> 32);
}

// Kernel status codes at the bridge boundary.
enum : uint32_t {
    XSTATUS_SUCCESS = 0x00000000,
    XSTATUS_PENDING = 0x00000103,
    XSTATUS_BUFFER_OVERFLOW = 0x80000005,
    XSTATUS_NO_MORE_FILES = 0x80000006,
    XSTATUS_UNSUCCESSFUL = 0xC0000001,
    XSTATUS_NOT_IMPLEMENTED = 0xC0000002,
    XSTATUS_INVALID_INFO_CLASS = 0xC0000003,
    XSTATUS_ACCESS_VIOLATION = 0xC0000005,
    XSTATUS_INVALID_HANDLE = 0xC0000008,
    XSTATUS_INVALID_PARAMETER = 0xC000000D,
    XSTATUS_INVALID_DEVICE_REQUEST = 0xC0000010,
    XSTATUS_END_OF_FILE = 0xC0000011,
    XSTATUS_NO_MEMORY = 0xC0000017,
    XSTATUS_ACCESS_DENIED = 0xC0000022,
    XSTATUS_BUFFER_TOO_SMALL = 0xC0000023,
    XSTATUS_NAME_NOT_FOUND = 0xC0000034,
    XSTATUS_NAME_COLLISION = 0xC0000035,
    XSTATUS_PATH_NOT_FOUND = 0xC000003A,
    XSTATUS_INVALID_PAGE_PROTECTION = 0xC0000045,
    XSTATUS_INTEGER_OVERFLOW = 0xC0000095,
    XSTATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    XSTATUS_NOT_SUPPORTED = 0xC00000BB,
};
