// Reads and writes, their completion (event and completion routine), and the
// guest buffer check every file bridge uses.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/file_objects.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/kernel_binding.h"
#include "platform/host_files.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/host_calls.h"

xbox_read_observer_fn xbox_read_observer;

namespace {

std::mutex s_seen_lock;
const char* s_seen[16];
int s_seen_distinct;

bool range_ok(uint32_t address, uint32_t length) {
    if (length == 0) return true;
    uint64_t end = uint64_t{address} + length;
    uint64_t mapped = xbox_GetMappedSize();
    uint64_t limit = mapped ? mapped : g_xbox_total_ram;
    if (address > 4095 && end <= limit) return true;
    if (address & 0x80000000u) {
        uint32_t high = 0;
        xbox_ContiguousHigh(&high);
        if (end <= uint64_t{XBOX_HIGH_VA} + high) return true;
    }
    return false;
}

// Reported once per call name while 16 names are remembered, then every time.
void report_bad_buffer(uint32_t address, uint32_t length, const char* call) {
    {
        std::lock_guard<std::mutex> lock(s_seen_lock);
        for (int i = 0; i < s_seen_distinct; i++)
            if (strcmp(s_seen[i], call) == 0) return;
        if (s_seen_distinct < 16) s_seen[s_seen_distinct++] = call;
    }
    fprintf(stderr,
            "  [KERNEL] %s: buffer 0x%08X length %u is not mapped guest memory; returning "
            "STATUS_ACCESS_VIOLATION\n",
            call, address, length);
    fflush(stderr);
}

int64_t read_offset(uint32_t guest_offset, bool* ok) {
    *ok = true;
    if (!guest_offset) return -1;
    if (!bridge_buf_ok(guest_offset, 8, "ByteOffset")) {
        *ok = false;
        return -1;
    }
    return static_cast<int64_t>(rd64(guest_offset));
}

// The buffer and byte offset of NtReadFile / NtWriteFile. An unmapped one
// fails the call with STATUS_ACCESS_VIOLATION, in the status block and eax.
bool io_args_ok(uint32_t guest_io, uint32_t buffer, uint32_t length, uint32_t guest_offset, const char* call,
                int64_t* offset) {
    bool offset_ok = false;
    if (bridge_buf_ok(buffer, length, call)) *offset = read_offset(guest_offset, &offset_ok);
    if (!offset_ok) {
        bridge_write_io(guest_io, XSTATUS_ACCESS_VIOLATION, 0);
        g_eax = XSTATUS_ACCESS_VIOLATION;
    }
    return offset_ok;
}

// A guest stdcall routine called from here: the arguments (first at the
// lowest address) under return address 0; the registers and the stack
// pointer come back to where they were whatever the routine pops. False when
// the routine does not resolve (nothing is called).
bool call_routine(uint32_t routine, std::initializer_list<uint32_t> args) {
    bool resolved = false;
    mk_gcall_at(routine, 0, 0, static_cast<int>(args.size()), args.begin(), &resolved);
    return resolved;
}

int s_bad_event_reports;

}  // namespace

bool guest_span_ok(uint32_t address, uint32_t length) {
    return range_ok(address, length);
}

bool bridge_buf_ok(uint32_t address, uint32_t length, const char* call) {
    if (range_ok(address, length)) return true;
    report_bad_buffer(address, length, call);
    return false;
}

void bridge_write_io(uint32_t guest_io, uint32_t status, uint32_t information) {
    if (!guest_io || !range_ok(guest_io, 8)) return;
    wr32(guest_io, status);
    wr32(guest_io + 4, information);
}

void bridge_complete_file_io(uint32_t event, uint32_t routine, uint32_t context, uint32_t guest_io) {
    if (event) {
        // Only guest handles name events: a raw value is never taken for a
        // host object.
        bool table = (event & 0xFF000000u) == GUEST_HANDLE_BASE;
        if (!table || xbox_event_signal_handle(event) != XSTATUS_SUCCESS) {
            if (__atomic_fetch_add(&s_bad_event_reports, 1, __ATOMIC_RELAXED) < 8)
                xbox_log(XBOX_LOG_WARN, "FILE", "I/O completion: 0x%08X is not an event handle; nothing signalled",
                         event);
        }
    }
    if (!routine) return;
    if (!call_routine(routine, {context, guest_io, 0})) {
        uint32_t ordinal = 0;
        if (routine >= KERNEL_THUNK_VA && routine <= KERNEL_THUNK_LAST)
            ordinal = g_slot_ordinals[(routine - KERNEL_THUNK_VA) / 4u];
        fprintf(stderr, "  [KERNEL] file I/O APC 0x%08X unresolved (kernel ordinal %u)\n", routine, ordinal);
        fflush(stderr);
    }
}

namespace {

// One read or write under the file's lock: at the given offset, or at the
// file position when there is none; the position moves past what moved. A
// read of a non-empty length that finds nothing is the end of the file.
template <class HostTransfer>
uint32_t file_transfer(host_handle handle, uint32_t length, const int64_t* offset, xbox_io_status* io, bool reading,
                       HostTransfer host_transfer) {
    kfile_ref ref(handle);
    kfile* f = ref.get();
    if (!f) {
        *io = {XSTATUS_INVALID_HANDLE, 0};
        return XSTATUS_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(f->lock);
    uint64_t at = offset && *offset >= 0 ? static_cast<uint64_t>(*offset) : f->position;
    uint32_t error;
    int64_t n = length ? host_transfer(f->file, at, &error) : 0;
    if (n < 0) {
        *io = {XSTATUS_UNSUCCESSFUL, 0};
        return XSTATUS_UNSUCCESSFUL;
    }
    f->position = at + static_cast<uint64_t>(n);
    if (reading && n == 0 && length) {
        *io = {XSTATUS_END_OF_FILE, 0};
        return XSTATUS_END_OF_FILE;
    }
    *io = {XSTATUS_SUCCESS, static_cast<uint32_t>(n)};
    return XSTATUS_SUCCESS;
}

}  // namespace

uint32_t xbox_NtReadFile(host_handle handle, void* buffer, uint32_t length, const int64_t* offset,
                         xbox_io_status* io) {
    return file_transfer(handle, length, offset, io, true, [&](plat_file* file, uint64_t at, uint32_t* error) {
        return plat_file_pread(file, buffer, length, at, error);
    });
}

uint32_t xbox_NtWriteFile(host_handle handle, const void* buffer, uint32_t length, const int64_t* offset,
                          xbox_io_status* io) {
    return file_transfer(handle, length, offset, io, false, [&](plat_file* file, uint64_t at, uint32_t* error) {
        return plat_file_pwrite(file, buffer, length, at, error);
    });
}

// NtReadFile(handle, event, completion routine, its context, status block,
// buffer, length, byte offset)
void bridge_NtReadFile() {
    uint32_t handle = bridge_arg(0), event = bridge_arg(1), routine = bridge_arg(2), context = bridge_arg(3);
    uint32_t guest_io = bridge_arg(4), buffer = bridge_arg(5), length = bridge_arg(6), guest_offset = bridge_arg(7);
    int64_t offset;
    if (!io_args_ok(guest_io, buffer, length, guest_offset, "NtReadFile", &offset)) return;
    xbox_io_status io;
    uint32_t status = xbox_NtReadFile(handle_to_host(handle), length ? vavodo_host(buffer) : nullptr, length,
                                      guest_offset ? &offset : nullptr, &io);
    uint8_t first[4] = {};
    if (io.information) vavodo_copy_out(first, buffer, io.information < 4 ? io.information : 4);
    if (guest_offset)
        fprintf(stderr,
                "  [READ] from=0x%08X ev=%08X apc=%08X @%lld want=%u got=%u st=0x%08X  %02X %02X %02X %02X\n",
                g_xbox_kernel_caller, event, routine, static_cast<long long>(offset), length, io.information, status,
                first[0], first[1], first[2], first[3]);
    else
        fprintf(stderr, "  [READ] from=0x%08X @seq want=%u got=%u st=0x%08X  %02X %02X %02X %02X\n",
                g_xbox_kernel_caller, length, io.information, status, first[0], first[1], first[2], first[3]);
    fflush(stderr);
    if (guest_offset) {
        if (xbox_read_observer_fn observer = vavodo_hook_get(xbox_read_observer))
            observer(g_xbox_kernel_caller, static_cast<uint64_t>(offset), length);
    }
    bridge_write_io(guest_io, io.status, io.information);
    bridge_complete_file_io(event, routine, context, guest_io);
    bool pending = false;
    if (mk_getenv("VAVODO_ASYNC_IO")) {
        for (uint32_t h : g_async_handles)
            if (h && h == handle) pending = true;
    }
    g_eax = pending ? XSTATUS_PENDING : status;
}

// NtWriteFile(handle, event, completion routine, its context, status block,
// buffer, length, byte offset)
void bridge_NtWriteFile() {
    uint32_t handle = bridge_arg(0), event = bridge_arg(1), routine = bridge_arg(2), context = bridge_arg(3);
    uint32_t guest_io = bridge_arg(4), buffer = bridge_arg(5), length = bridge_arg(6), guest_offset = bridge_arg(7);
    int64_t offset;
    if (!io_args_ok(guest_io, buffer, length, guest_offset, "NtWriteFile", &offset)) return;
    xbox_io_status io;
    uint32_t status = xbox_NtWriteFile(handle_to_host(handle), length ? vavodo_host(buffer) : nullptr, length,
                                       guest_offset ? &offset : nullptr, &io);
    bridge_write_io(guest_io, io.status, io.information);
    bridge_complete_file_io(event, routine, context, guest_io);
    g_eax = status;
}

// NtUserIoApcDispatcher(the game's completion routine, status block, reserved):
// the routine as the completion routine of a read or write calls it.
void bridge_NtUserIoApcDispatcher() {
    uint32_t routine = bridge_arg(0), guest_io = bridge_arg(1);
    g_eax = 0;
    uint32_t status = 0, information = 0;
    if (guest_io && range_ok(guest_io, 8)) {
        status = rd32(guest_io);
        information = rd32(guest_io + 4);
    }
    if (!call_routine(routine, {status, information, guest_io})) {
        fprintf(stderr, "  [KERNEL] NtUserIoApcDispatcher: completion routine 0x%08X not in dispatch\n", routine);
        fflush(stderr);
    }
    g_eax = 0;
}

void file_services_reset_for_tests() {
    {
        std::lock_guard<std::mutex> lock(s_seen_lock);
        s_seen_distinct = 0;
    }
    s_bad_event_reports = 0;
    vavodo_hook_set(xbox_read_observer, xbox_read_observer_fn{});
    file_open_reset_for_tests();
}
