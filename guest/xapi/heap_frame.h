// What the heap's allocation, free and reallocation share around their
// bodies: the guest C runtime's guarded frame with the heap in the frame
// word at ebp - 0x1C (and in ebx) and the lock-held byte at ebp - 0x1D, the
// heap's lock through the kernel's critical sections, the notification
// hook, and the no-memory raise.
#pragma once
#include <cstdint>

#include "guest/xapi/heap_records.h"

inline constexpr uint32_t HEAP_FRAME_HEAP = 0x1C, HEAP_FRAME_LOCKED = 0x1D;
// The flag that makes a call take no lock; the flag that asks for a raise.
inline constexpr uint32_t HEAP_NO_SERIALIZE = 0x1, HEAP_GROWABLE = 0x2, HEAP_RAISE_FAILURE = 0x4,
                          HEAP_ZERO_MEMORY = 0x8, HEAP_IN_PLACE_ONLY = 0x10;

// Opens the frame (false when the guest C runtime's prologue is missing:
// the caller then fails without touching the heap).
inline bool heap_frame_open(uint32_t heap, uint32_t local_bytes, uint32_t scope_table, uint32_t return_address) {
    if (!xapi_frame_open(local_bytes, scope_table, return_address)) {
        VAVODO_LOG_ONCE("[HEAP] no guarded frame for the heap's routines\n");
        return false;
    }
    wr32(g_ebp - HEAP_FRAME_HEAP, heap);
    g_ebx = heap;
    wr8(g_ebp - HEAP_FRAME_LOCKED, 0);
    return true;
}

inline void heap_enter_lock(uint32_t heap, uint32_t return_address) {
    vavodo_kernel_call(HEAP_ENTER_LOCK, return_address, {rd32(heap + heap_h::lock)});
    wr8(g_ebp - HEAP_FRAME_LOCKED, 1);
}

// Leaves the lock of the heap in ebx when the frame says it is held.
inline void heap_leave_lock(uint32_t return_address) {
    if (rd8(g_ebp - HEAP_FRAME_LOCKED) == 0) return;
    vavodo_kernel_call(HEAP_LEAVE_LOCK, return_address, {rd32(g_ebx + heap_h::lock)});
    wr8(g_ebp - HEAP_FRAME_LOCKED, 0);
}

// The hook record at +0x250 of the area fs:[0x20] points at: its routine
// at +0x14 gets (code, pointer to {pointer, bytes, 0}).
inline void heap_notify(uint32_t code, uint32_t pointer, uint32_t bytes, uint32_t return_address) {
    const uint32_t area = rd32(g_fs_base + 0x20);
    if (area == 0) return;
    const uint32_t hook = rd32(area + 0x250);
    if (hook == 0) return;
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(12, 4);
    wr32(record, pointer);
    wr32(record + 4, bytes);
    wr32(record + 8, 0);
    vavodo_push32(record);
    vavodo_push32(code);
    const uint32_t eax = g_eax;
    vavodo_icall(rd32(hook + 0x14), return_address);
    g_eax = eax;
    g_esp = mark;
}

// Raises "no memory" (0xC0000017) with one parameter through the kernel;
// the kernel's raise returns.
inline void heap_raise_no_memory(uint32_t parameter, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(80, 4);
    wr32(record + 0, 0xC0000017u);
    wr32(record + 4, 0);
    wr32(record + 8, 0);
    wr32(record + 16, 1);
    wr32(record + 20, parameter);
    vavodo_kernel_call(HEAP_RAISE, return_address, {record});
    vavodo_locals_release(mark);
}
