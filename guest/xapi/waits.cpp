// Events, mutexes, the single and multiple waits and sleeping, over the
// kernel's objects and waits.
#include "guest/xapi/xapi_calls.h"

namespace {

// The object attributes (12 bytes) and counted string (8) of a name, built
// on the stack; 0 when there is no name.
uint32_t name_attributes(uint32_t name, uint32_t return_address) {
    if (!name) return 0;
    const uint32_t attributes = vavodo_locals(20, 4);
    vavodo_call_args(sub_000FB7C1, return_address, {attributes, attributes + 12, name});
    return attributes;
}

// A new object's status: failure 0 through the kernel's code, else the last
// error 183 (it existed already) or 0, and the handle the kernel stored.
void finish_create(uint32_t status, uint32_t handle_variable, uint32_t return_address) {
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, return_address);
        g_eax = 0;
        return;
    }
    xapi_store_last_error(status == 0x40000000u ? 183 : 0);
    g_eax = rd32(handle_variable);
}

// A wait's status: failure 0xFFFFFFFF with the kernel's code, else as is.
uint32_t wait_result(uint32_t status, uint32_t return_address) {
    if (!xapi_failed(status)) return status;
    xapi_last_error_from_status(status, return_address);
    return 0xFFFFFFFFu;
}

}  // namespace

// CreateEventA: (attributes, manual reset, initial state, name): handle or 0;
// pops 16. The name argument's own slot is the handle variable.
void sub_000F8CD8() {
    const uint32_t manual = vavodo_arg(1), initial = vavodo_arg(2), name = vavodo_arg(3);
    const uint32_t handle_variable = g_esp + 16, mark = g_esp;
    const uint32_t attributes = name_attributes(name, 0x000F8CD9);
    const uint32_t status =
        vavodo_kernel_call(0x0016FFE8, 0x000F8CDA, {handle_variable, attributes, manual ? 0u : 1u, initial});
    finish_create(status, handle_variable, 0x000F8CDB);
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// SetEvent: (handle): TRUE or FALSE; pops 4.
void sub_000F8D39() {
    const uint32_t status = vavodo_kernel_call(0x0016FFF4, 0x000F8D3A, {vavodo_arg(0), 0});
    xapi_finish_bool(status, 0x000F8D3B, 4);
}

// ResetEvent: (handle): TRUE or FALSE; pops 4.
void sub_000F8D59() {
    const uint32_t status = vavodo_kernel_call(0x0016FFF8, 0x000F8D5A, {vavodo_arg(0)});
    xapi_finish_bool(status, 0x000F8D5B, 4);
}

// CreateMutexA: (attributes, initial owner, name): handle or 0; pops 12.
void sub_000F8D77() {
    const uint32_t owner = vavodo_arg(1), name = vavodo_arg(2);
    const uint32_t handle_variable = g_esp + 12, mark = g_esp;
    const uint32_t attributes = name_attributes(name, 0x000F8D78);
    const uint32_t status = vavodo_kernel_call(0x0016FFFC, 0x000F8D79, {handle_variable, attributes, owner});
    finish_create(status, handle_variable, 0x000F8D7A);
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// ReleaseMutex: (handle): TRUE or FALSE; pops 4.
void sub_000F8DCF() {
    const uint32_t status = vavodo_kernel_call(0x00170000, 0x000F8DD0, {vavodo_arg(0), 0});
    xapi_finish_bool(status, 0x000F8DD1, 4);
}

// WaitForSingleObjectEx: (handle, ms, alertable): the wait's result; pops 12.
// An alert that ends an alertable wait waits again with the same timeout.
void sub_000F8DEF() {
    const uint32_t handle = vavodo_arg(0), ms = vavodo_arg(1), alertable = vavodo_arg(2);
    const uint32_t mark = g_esp, timeout = vavodo_locals(8, 4);
    vavodo_call_args(sub_000FB7E9, 0x000F8DF0, {timeout, ms});
    const uint32_t pointer = g_eax;
    uint32_t status;
    do {
        status = vavodo_kernel_call(0x00170004, 0x000F8DF1, {handle, 1, alertable, pointer});
    } while (status == 0x101 && alertable);
    g_eax = wait_result(status, 0x000F8DF2);
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// WaitForSingleObject: (handle, ms): pops 8.
void sub_000F8F05() {
    vavodo_call_args(sub_000F8DEF, 0x000F8F06, {vavodo_arg(0), vavodo_arg(1), 0});
    vavodo_ret(8);
}

// WaitForMultipleObjectsEx: (count, handles, wait all, ms, alertable): the
// wait's result; pops 20. Frame: 64 handle words at ebp - 0x108, the timeout
// at ebp - 8. The entry at 0x000F8E3C finds that frame built (ebp set, esp at
// ebp - 0x108) and the arguments at ebp + 8.
static void body_000F8E33(int at) {
    vavodo_frame f = {{VAVODO_SAVE_END}, 0x108, 0, 0, 0, 0};
    switch (at) {
    case 0: vavodo_frame_enter(&f); break;
    case 1: vavodo_frame_adopt(&f); break;
    }
    const uint32_t count = rd32(f.ebp + 8), handles = rd32(f.ebp + 12), wait_all = rd32(f.ebp + 16);
    const uint32_t ms = rd32(f.ebp + 20), alertable = rd32(f.ebp + 24);
    const uint32_t copy = f.ebp - 0x108, timeout = f.ebp - 8;
    if (count > 64) {
        xapi_last_error_from_status(0xC000000Du, 0x000F8E34);
        g_eax = 0xFFFFFFFFu;
        vavodo_frame_leave(&f, 20);
        return;
    }
    xapi_move_bytes(handles, copy, 4 * count);
    vavodo_call_args(sub_000FB7E9, 0x000F8E35, {timeout, ms});
    const uint32_t pointer = g_eax;
    const uint32_t narrow = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(count & 0xFF)));
    uint32_t status;
    do {
        status = vavodo_kernel_call(0x00170008, 0x000F8E36, {narrow, copy, wait_all ? 0u : 1u, 1, alertable, pointer});
    } while (status == 0x101 && alertable);
    g_eax = wait_result(status, 0x000F8E37);
    vavodo_frame_leave(&f, 20);
}
void sub_000F8E33() { body_000F8E33(0); }
void sub_000F8E3C() { body_000F8E33(1); }

// WaitForMultipleObjects: (count, handles, wait all, ms): pops 16.
void sub_000F8F17() {
    vavodo_call_args(sub_000F8E33, 0x000F8F18, {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), 0});
    vavodo_ret(16);
}

// SleepEx: (ms, alertable): 0xC0 when a user APC ended the sleep, else 0;
// pops 8. INFINITE sleeps for the most negative interval.
void sub_000F8EB3() {
    const uint32_t ms = vavodo_arg(0), alertable = vavodo_arg(1);
    const uint32_t mark = g_esp, interval = vavodo_locals(8, 4);
    vavodo_call_args(sub_000FB7E9, 0x000F8EB4, {interval, ms});
    if (g_eax == 0) wr64(interval, 0x8000000000000000ull);
    uint32_t status;
    do {
        status = vavodo_kernel_call(0x0017000C, 0x000F8EB5, {1, alertable, interval});
    } while (alertable && status == 0x101);
    g_eax = status == 0xC0 ? 0xC0u : 0u;
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// Sleep: (ms): pops 4.
void sub_000F8F31() {
    vavodo_call_args(sub_000F8EB3, 0x000F8F32, {vavodo_arg(0), 0});
    vavodo_ret(4);
}
