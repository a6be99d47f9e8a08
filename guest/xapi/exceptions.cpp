// RaiseException and the process's top-level exception filter.
#include <cstdio>

#include "guest/xapi/xapi_calls.h"
#include "platform/system.h"
#include "runtime/diagnostics.h"

namespace {

const uint32_t kTopLevelFilter = 0x008D91DC;

// The kernel's raise returns for every exception. A non-continuable one (the
// game's C++ throw among them) was built never to come back: running on
// would treat the throw as success, so the process ends as a crash does.
[[noreturn]] void noncontinuable_returned(uint32_t record, uint32_t count, uint32_t return_address) {
    fprintf(stderr, "[CRASH] non-continuable exception 0x%08X returned from the kernel's raise (from 0x%08X); "
            "parameters:", rd32(record), return_address);
    for (uint32_t i = 0; i < count; i++) fprintf(stderr, " 0x%08X", rd32(record + 20 + 4 * i));
    fprintf(stderr, "\n");
    print_guest_context(reinterpret_cast<uint64_t>(&sub_000F9DD1));
    fflush(stderr);
    fflush(stdout);
    plat_exit_now(3);
}

}  // namespace

// RaiseException: (code, flags, count, parameters or 0); pops 16. The 80-byte
// record: code, flags (bit 0 only), no chained record, this routine's
// address, the count (at most 15) and the parameter words.
void sub_000F9DD1() {
    const uint32_t code = vavodo_arg(0), flags = vavodo_arg(1) & 1, params = vavodo_arg(3);
    const uint32_t count = params ? (vavodo_arg(2) > 15 ? 15 : vavodo_arg(2)) : 0;
    const uint32_t return_address = vavodo_caller_ra(), mark = g_esp;
    const uint32_t record = vavodo_locals(80, 4);
    wr32(record, code);
    wr32(record + 4, flags);
    wr32(record + 8, 0);
    wr32(record + 12, 0x000F9DD1);
    wr32(record + 16, count);
    if (params) xapi_move_bytes(params, record + 20, 4 * count);
    vavodo_kernel_call(0x00170078, 0x000F9DD2, {record});
    if (flags) noncontinuable_returned(record, count, return_address);
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// SetUnhandledExceptionFilter: (filter): the previous one; pops 4.
void sub_000F9E27() {
    const uint32_t previous = rd32(kTopLevelFilter);
    wr32(kTopLevelFilter, vavodo_arg(0));
    g_eax = previous;
    vavodo_ret(4);
}

// UnhandledExceptionFilter: (exception pointers): 0xFFFFFFFF (continue
// execution) or 0 (continue the search), never 1; pops 4. A debug monitor
// is asked first; this runtime has none (its word reads 0).
void sub_000F9E82() {
    const uint32_t pointers = vavodo_arg(0);
    const uint32_t monitor = rd32(rd32(g_fs_base + 0x20) + 0x250);
    if (monitor) {
        vavodo_icall_args(rd32(monitor + 20), 0x000F9E83, {12, 0});
        if (g_eax != 0) {
            g_eax = 0;
            vavodo_ret(4);
            return;
        }
    }
    const uint32_t filter = rd32(kTopLevelFilter);
    uint32_t answer = 0;
    if (filter) {
        vavodo_push32(pointers);
        vavodo_icall(filter, 0x000F9E84);
        answer = g_eax == 0xFFFFFFFFu ? 0xFFFFFFFFu : 0u;
    }
    g_eax = answer;
    vavodo_ret(4);
}
