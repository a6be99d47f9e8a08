// Threads: CreateThread over the kernel's system threads, the start routine
// every library thread runs first (its TLS data, the notifications, the
// guarded call of the start address and the kernel's thread end), the
// notification list, and priority, resume and thread id.
#include "guest/xapi/xapi_calls.h"

namespace {

enum : uint32_t {
    kNotifyHead = 0x001D80C0,     // forward link, backward link
    kNotifyLock = 0x001D80A4,     // its critical section
    kTlsStart = 0x00184EDC,       // TLS directory: template start, end and zero fill
    kTlsEnd = 0x00184EE0,
    kTlsZeroFill = 0x00184EEC,
    kTlsDataSize = 0x008D91E0,
    kDefaultStack = 0x00010130,
};

uint32_t current_thread_object() {
    return rd32(g_fs_base + 0x28);
}

// The guest's rep stosd then rep stosb of zeros, the direction flag
// honoured; edi kept.
void zero_bytes(uint32_t to, uint32_t bytes) {
    const uint32_t edi = g_edi;
    g_eax = 0;
    g_edi = to;
    g_ecx = bytes >> 2;
    vavodo_rep_stos(4);
    g_ecx = bytes & 3;
    vavodo_rep_stos(1);
    g_edi = edi;
}

}  // namespace

// CreateThread: (attributes, stack size, start, parameter, flags, id pointer):
// the handle or 0; pops 24. The stack-size slot is the handle variable.
void sub_000F9F56() {
    const uint32_t stack = vavodo_arg(1), start = vavodo_arg(2), parameter = vavodo_arg(3), flags = vavodo_arg(4),
                   id_pointer = vavodo_arg(5);
    const uint32_t handle_variable = g_esp + 8;
    const uint32_t status =
        vavodo_kernel_call(0x00170080, 0x000F9F57,
                           {handle_variable, 0, stack ? stack : rd32(kDefaultStack), rd32(kTlsDataSize), id_pointer,
                            start, parameter, (flags >> 2) & 1, 0, 0x000F9EBE});
    if (xapi_failed(status)) {
        // Only below dispatch level, and on a thread with TLS data of its own.
        if (rd8(g_fs_base + 0x24) <= 1 && rd32(current_thread_object() + 0x28) != 0)
            xapi_last_error_from_status(status, 0x000F9F58);
        g_eax = 0;
    } else {
        g_eax = rd32(handle_variable);
    }
    vavodo_ret(24);
}

// The start routine the kernel runs on the new thread: (start, parameter).
// The kernel's thread end returns on the game thread and on routines it runs
// inline; the routine then leaves its frame and returns, popping 8.
void sub_000F9EBE() {
    const uint32_t start = vavodo_arg(0), parameter = vavodo_arg(1);
    const bool guarded = xapi_frame_open(24, 0x00184BD8, 0x000F9EBF);
    if (guarded) xapi_try_level(0);

    // The thread's TLS area: a one-entry array, then the template and its zero fill.
    const uint32_t tls = rd32(current_thread_object() + 0x28);
    wr32(tls, tls + 4);
    const uint32_t from = rd32(kTlsStart), bytes = rd32(kTlsEnd) - from;
    zero_bytes(xapi_move_bytes(from, tls + 4, bytes), rd32(kTlsZeroFill));

    vavodo_call_args(sub_000F9D21, 0x000F9EC0, {1});
    vavodo_push32(parameter);
    vavodo_icall(start, 0x000F9EC1);
    const uint32_t exit_code = g_eax;
    vavodo_call_args(sub_000F9D21, 0x000F9EC2, {0});

    if (guarded) xapi_try_level(0xFFFFFFFFu);
    vavodo_kernel_call(0x0017007C, 0x000F9EC3, {exit_code});
    xapi_frame_close(guarded, 0x000F9EC4, 8);
}

// The start routine's filter: what UnhandledExceptionFilter answers for the
// frame's exception pointers (ebp - 0x14); never 1, so the handler is never
// chosen.
void sub_000F9F3C() {
    vavodo_call_args(sub_000F9E82, 0x000F9F3D, {rd32(g_ebp - 0x14)});
    vavodo_ret();
}

// Runs the notifications: (TRUE on start, FALSE on exit); pops 4. A record's
// forward link is read before its routine runs, so a routine may unregister
// its own record.
void sub_000F9D21() {
    const uint32_t starting = vavodo_arg(0);
    vavodo_kernel_call(0x0016FFA4, 0x000F9D22, {kNotifyLock});
    for (uint32_t entry = rd32(kNotifyHead); entry != kNotifyHead;) {
        const uint32_t next = rd32(entry);
        vavodo_icall_args(rd32(entry + 8), 0x000F9D23, {starting});
        entry = next;
    }
    vavodo_kernel_call(0x0016FFA0, 0x000F9D24, {kNotifyLock});
    vavodo_ret(4);
}

// XRegisterThreadNotifyRoutine: (record, register); pops 8. Registering
// appends at the tail; unregistering unlinks and leaves the record's links.
void sub_000F9E39() {
    const uint32_t record = vavodo_arg(0), add = vavodo_arg(1);
    vavodo_kernel_call(0x0016FFA4, 0x000F9E3A, {kNotifyLock});
    if (add) {
        const uint32_t tail = rd32(kNotifyHead + 4);
        wr32(record, kNotifyHead);
        wr32(record + 4, tail);
        wr32(tail, record);
        wr32(kNotifyHead + 4, record);
    } else {
        const uint32_t next = rd32(record), previous = rd32(record + 4);
        wr32(previous, next);
        wr32(next + 4, previous);
    }
    vavodo_kernel_call(0x0016FFA0, 0x000F9E3B, {kNotifyLock});
    vavodo_ret(8);
}

// SetThreadPriority: (handle, priority): TRUE, or FALSE with the kernel's
// code; pops 8. 15 and -15 become 16 and -16. The handle slot receives the
// referenced object.
void sub_000F9D59() {
    const uint32_t handle = vavodo_arg(0), object_variable = g_esp + 4;
    int32_t priority = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t status = vavodo_kernel_call(0x0017006C, 0x000F9D5A, {handle, rd32(0x00170070), object_variable});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000F9D5B);
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    if (priority == 15) priority = 16;
    if (priority == -15) priority = -16;
    const uint32_t object = rd32(object_variable);
    vavodo_kernel_call(0x00170068, 0x000F9D5C, {object, static_cast<uint32_t>(priority)});
    g_ecx = object;
    vavodo_kernel_call(0x00170064, 0x000F9D5D, {});
    g_eax = 1;
    vavodo_ret(8);
}

// ResumeThread: (handle): the previous suspend count, or 0xFFFFFFFF with the
// kernel's code; pops 4. The handle slot receives the count.
void sub_000F9DAB() {
    const uint32_t count_variable = g_esp + 4;
    const uint32_t status = vavodo_kernel_call(0x00170074, 0x000F9DAC, {vavodo_arg(0), count_variable});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000F9DAD);
        g_eax = 0xFFFFFFFFu;
    } else {
        g_eax = rd32(count_variable);
    }
    vavodo_ret(4);
}

// GetCurrentThreadId: the current thread object's id.
void sub_000F9FC4() {
    g_eax = rd32(current_thread_object() + 0x12C);
    vavodo_ret();
}
