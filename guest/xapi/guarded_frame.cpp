// The guest C runtime routines the library calls by guest address: the
// guarded frame and the 64-bit multiply.
#include "guest/xapi/xapi_calls.h"

bool xapi_frame_open(uint32_t local_bytes, uint32_t scope_table, uint32_t return_address) {
    vavodo_push32(local_bytes);
    vavodo_push32(scope_table);
    if (vavodo_call_guest(XAPI_CRT_FRAME_OPEN, return_address)) return true;
    g_esp += 8;
    VAVODO_LOG_ONCE("[XAPI] the guarded-frame prologue 0x%08X is missing; running unguarded\n", XAPI_CRT_FRAME_OPEN);
    return false;
}

void xapi_frame_close(bool opened, uint32_t return_address, uint32_t pops) {
    if (opened && !vavodo_call_guest(XAPI_CRT_FRAME_CLOSE, return_address)) {
        // Without the epilogue its work is done here, so the caller's stack and
        // registers still come back whole.
        wr32(g_fs_base, rd32(g_ebp - 0x10));
        g_esp = rd32(g_ebp - 0x18);
        g_edi = vavodo_pop32();
        g_esi = vavodo_pop32();
        g_ebx = vavodo_pop32();
        g_esp = g_ebp;
        g_ebp = g_seh_ebp = vavodo_pop32();
        VAVODO_LOG_ONCE("[XAPI] the guarded-frame epilogue 0x%08X is missing; frame closed here\n",
                        XAPI_CRT_FRAME_CLOSE);
    }
    vavodo_ret(pops);
}

void xapi_frame_handler(uint32_t return_address, uint32_t pops) {
    g_esp = rd32(g_ebp - 0x18);
    xapi_try_level(0xFFFFFFFFu);
    g_eax = 0;
    xapi_frame_close(true, return_address, pops);
}

uint64_t xapi_multiply64(uint64_t a, uint64_t b, uint32_t return_address) {
    vavodo_push32(static_cast<uint32_t>(b >> 32));
    vavodo_push32(static_cast<uint32_t>(b));
    vavodo_push32(static_cast<uint32_t>(a >> 32));
    vavodo_push32(static_cast<uint32_t>(a));
    if (!vavodo_call_guest(XAPI_CRT_MULTIPLY, return_address)) {
        // Its product is plain integer arithmetic, the same on the host.
        g_esp += 16;
        VAVODO_LOG_ONCE("[XAPI] the 64-bit multiply 0x%08X is missing; multiplying here\n", XAPI_CRT_MULTIPLY);
        vavodo_set_eax_edx(a * b);
    }
    return g_eax | uint64_t{g_edx} << 32;
}
