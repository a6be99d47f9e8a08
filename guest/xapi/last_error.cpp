// The thread's last-error word: GetLastError, SetLastError and the store of
// a kernel status turned into a Win32 code.
#include "guest/xapi/xapi_calls.h"

// GetLastError: (): the word; ecx the TLS array.
void sub_000F9FD1() {
    g_ecx = rd32(g_fs_base + 4);
    g_eax = rd32(xapi_thread_block() + 4);
    vavodo_ret();
}

// SetLastError: (code): eax the block, ecx the code; pops 4.
void sub_000F9FF9() {
    xapi_store_last_error(vavodo_arg(0));
    vavodo_ret(4);
}

// (status): the Win32 code the kernel maps it to, stored and returned; pops 4.
void sub_000FA027() {
    const uint32_t status = vavodo_arg(0);
    const uint32_t code = vavodo_kernel_call(0x0016FFD4, 0x000FA028, {status});
    xapi_store_last_error(code);
    g_eax = code;
    vavodo_ret(4);
}
