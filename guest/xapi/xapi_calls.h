// What the system library's routines share: the calling thread's block and
// its last-error word, and the guest C runtime's guarded frames.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

// Where the image keeps the TLS index the start-up code stored.
inline constexpr uint32_t XAPI_TLS_INDEX_VA = 0x008D69B8;

// The calling thread's block, looked up every time: the TLS array at fs:[4],
// the word at array + 4 x index (a negative index lies below the array).
inline uint32_t xapi_thread_block() {
    const uint32_t array = rd32(g_fs_base + 4);
    return rd32(array + 4 * rd32(XAPI_TLS_INDEX_VA));
}

// The inlined SetLastError: the block's word at +4. Leaves eax the block and
// ecx the code, as the guest's store does.
inline void xapi_store_last_error(uint32_t code) {
    g_eax = xapi_thread_block();
    g_ecx = code;
    wr32(g_eax + 4, code);
}

// The guest's rep movsd then rep movsb: `bytes` from `from` to `to` in 4-byte
// units and then the 0 to 3 left, the direction flag honoured, with esi and
// edi kept. Returns where edi ended.
inline uint32_t xapi_move_bytes(uint32_t from, uint32_t to, uint32_t bytes) {
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = from;
    g_edi = to;
    g_ecx = bytes >> 2;
    vavodo_rep_movs(4);
    g_ecx = bytes & 3;
    vavodo_rep_movs(1);
    const uint32_t end = g_edi;
    g_esi = esi;
    g_edi = edi;
    return end;
}

// The library's own last error from a kernel status (sub_000FA027).
inline void xapi_last_error_from_status(uint32_t status, uint32_t return_address) {
    vavodo_call_args(sub_000FA027, return_address, {status});
}

inline bool xapi_failed(uint32_t status) {
    return static_cast<int32_t>(status) < 0;
}

// The end of a routine that answers TRUE, or FALSE with the kernel's code as
// last error; removes `pops` argument bytes.
inline void xapi_finish_bool(uint32_t status, uint32_t return_address, uint32_t pops) {
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, return_address);
        g_eax = 0;
    } else {
        g_eax = 1;
    }
    vavodo_ret(pops);
}

// The guest C runtime's guarded frame: its prologue (local bytes and scope
// table pushed, frame built with try level -1 and the stack pointer saved at
// ebp - 0x18) and its epilogue (record unlinked, ebx/esi/edi/ebp restored,
// back at the routine's return address). Both are reached by guest address.
inline constexpr uint32_t XAPI_CRT_FRAME_OPEN = 0x00100F04;
inline constexpr uint32_t XAPI_CRT_FRAME_CLOSE = 0x00100F3F;

// Opens the frame; false (nothing left on the stack) when the prologue does
// not resolve, and the routine then runs unguarded.
bool xapi_frame_open(uint32_t local_bytes, uint32_t scope_table, uint32_t return_address);
// Try level at ebp - 4.
inline void xapi_try_level(uint32_t level) {
    wr32(g_ebp - 4, level);
}
// Leaves through the epilogue (when the frame was opened) and returns
// removing `pops` argument bytes.
void xapi_frame_close(bool opened, uint32_t return_address, uint32_t pops);
// A scope handler: stack pointer back from the frame, try level -1, result 0,
// then the routine's own exit.
void xapi_frame_handler(uint32_t return_address, uint32_t pops);

// The guest C runtime's 64-bit multiply (0x00100ED0): (a low, a high, b low,
// b high), it removes them; the low 64 bits of the product in edx:eax.
inline constexpr uint32_t XAPI_CRT_MULTIPLY = 0x00100ED0;
uint64_t xapi_multiply64(uint64_t a, uint64_t b, uint32_t return_address);
