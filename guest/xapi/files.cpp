// The Win32 file calls over the kernel's file services: open, read and
// write (synchronous and overlapped), the overlapped result, the file
// pointer, the size, the end of file, flush and close.
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kInitAnsiString = 0x0016FFF0, kCreateFile = 0x00170050, kReadFile = 0x00170030,
                   kWriteFile = 0x00170034, kWaitForSingleObject = 0x0017002C, kQueryFile = 0x0017003C,
                   kSetFile = 0x00170038, kFlushFile = 0x00170044, kClose = 0x0016FFDC;

constexpr uint32_t kPending = 0x103, kEndOfFile = 0xC0000011;

// File information classes.
constexpr uint32_t kPosition = 14, kAllocationSize = 19, kEndOfFileInfo = 20, kNetworkOpen = 34;

bool is_warning(uint32_t status) {
    return status >= 0x80000000u && status < 0xC0000000u;
}

uint32_t query(uint32_t handle, uint32_t io, uint32_t buffer, uint32_t length, uint32_t cls, uint32_t ra) {
    return vavodo_kernel_call(kQueryFile, ra, {handle, io, buffer, length, cls});
}

uint32_t set(uint32_t handle, uint32_t io, uint32_t buffer, uint32_t length, uint32_t cls, uint32_t ra) {
    return vavodo_kernel_call(kSetFile, ra, {handle, io, buffer, length, cls});
}

// ReadFile and WriteFile: (handle, buffer, count, count pointer, overlapped):
// TRUE or FALSE; pops 20. `start` is the routine's address, for its return
// addresses.
void transfer(bool write, uint32_t start) {
    const uint32_t handle = vavodo_arg(0), buffer = vavodo_arg(1), count = vavodo_arg(2);
    const uint32_t done = vavodo_arg(3), overlapped = vavodo_arg(4);
    const uint32_t service = write ? kWriteFile : kReadFile;
    if (done) wr32(done, 0);
    const uint32_t mark = g_esp, io = vavodo_locals(16, 4), offset = io + 8;
    if (overlapped) {
        // The record is the status block: the kernel writes its status and
        // count there. An event handle with bit 0 set takes no APC context.
        wr32(offset, rd32(overlapped + 8));
        wr32(offset + 4, rd32(overlapped + 12));
        wr32(overlapped, kPending);
        const uint32_t event = rd32(overlapped + 16);
        const uint32_t context = (event & 1) ? 0 : overlapped;
        const uint32_t status =
            vavodo_kernel_call(service, start + 1, {handle, event, 0, context, overlapped, buffer, count, offset});
        // Writes take warnings as success; reads fail on any negative status.
        const bool failed = status == kPending || (write ? status >= 0xC0000000u : xapi_failed(status));
        if (failed) {
            if (!write && status == kEndOfFile && done) wr32(done, 0);
            xapi_last_error_from_status(status, start + 2);
            g_eax = 0;
        } else {
            if (done) wr32(done, rd32(overlapped + 4));
            g_eax = 1;
        }
    } else {
        uint32_t status = vavodo_kernel_call(service, start + 3, {handle, 0, 0, 0, io, buffer, count, 0});
        if (status == kPending) {
            // The handle itself is signalled when the transfer ends.
            status = vavodo_kernel_call(kWaitForSingleObject, start + 4, {handle, 0, 0});
            if (!xapi_failed(status)) status = rd32(io);
        }
        if (!xapi_failed(status)) {
            wr32(done, rd32(io + 4));
            g_eax = 1;
        } else if (!write && status == kEndOfFile) {
            wr32(done, 0);
            g_eax = 1;
        } else {
            if (is_warning(status)) wr32(done, rd32(io + 4));
            xapi_last_error_from_status(status, start + 5);
            g_eax = 0;
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// The new position of a pointer move, or false with the last error set.
// `io` is 8 bytes, `buffer` 56. Return addresses from `start` + 1.
bool new_position(uint32_t handle, uint64_t distance, uint32_t method, uint32_t io, uint32_t buffer,
                  uint32_t start, uint64_t* position) {
    uint64_t base = 0;
    if (method != 0) {
        const bool end = method == 2;
        const uint32_t status = end ? query(handle, io, buffer, 56, kNetworkOpen, start + 1)
                                    : query(handle, io, buffer, 8, kPosition, start + 2);
        if (xapi_failed(status)) {
            xapi_last_error_from_status(status, start + 3);
            return false;
        }
        base = end ? rd64(buffer + 40) : rd64(buffer);
    }
    *position = base + distance;
    if (static_cast<int64_t>(*position) < 0) {
        xapi_store_last_error(131);
        return false;
    }
    return true;
}

// Sets the position (class 14); false with the last error set on failure.
bool store_position(uint32_t handle, uint64_t position, uint32_t io, uint32_t buffer, uint32_t start) {
    wr64(buffer, position);
    const uint32_t status = set(handle, io, buffer, 8, kPosition, start + 4);
    if (!xapi_failed(status)) return true;
    xapi_last_error_from_status(status, start + 5);
    return false;
}

}  // namespace

// ReadFile: pops 20.
void sub_000F95E9() {
    transfer(false, 0x000F95E9);
}

// WriteFile: pops 20.
void sub_000F96D6() {
    transfer(true, 0x000F96D6);
}

// SetEndOfFile: (handle): TRUE or FALSE; pops 4. The end of file and the
// allocation size both move to the current position.
void sub_000F97AC() {
    const uint32_t handle = vavodo_arg(0);
    const uint32_t mark = g_esp, io = vavodo_locals(16, 4), position = io + 8;
    uint32_t status = query(handle, io, position, 8, kPosition, 0x000F97AD);
    if (!xapi_failed(status)) status = set(handle, io, position, 8, kEndOfFileInfo, 0x000F97AE);
    if (!xapi_failed(status)) status = set(handle, io, position, 8, kAllocationSize, 0x000F97AF);
    vavodo_locals_release(mark);
    xapi_finish_bool(status, 0x000F97B0, 4);
}

// SetFilePointer: (handle, low distance, high distance pointer, method): the
// new low word or 0xFFFFFFFF; pops 16.
void sub_000F9830() {
    const uint32_t handle = vavodo_arg(0), low = vavodo_arg(1), high = vavodo_arg(2), method = vavodo_arg(3);
    const uint64_t distance = high ? (static_cast<uint64_t>(rd32(high)) << 32 | low)
                                   : static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(low)));
    const uint32_t mark = g_esp, io = vavodo_locals(64, 4), buffer = io + 8;
    uint64_t position = 0;
    uint32_t result = 0xFFFFFFFFu;
    if (new_position(handle, distance, method, io, buffer, 0x000F9830, &position)) {
        if ((position >> 32) != 0 && !high) {
            xapi_store_last_error(87);  // the caller could not see the high word
        } else if (!store_position(handle, position, io, buffer, 0x000F9830)) {
            if (high) wr32(high, 0xFFFFFFFFu);
        } else {
            if (high) wr32(high, static_cast<uint32_t>(position >> 32));
            // A low word that looks like the failure value: a clear last
            // error tells the caller it is a position.
            if (static_cast<uint32_t>(position) == 0xFFFFFFFFu) xapi_store_last_error(0);
            result = static_cast<uint32_t>(position);
        }
    }
    g_eax = result;
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// SetFilePointerEx: (handle, distance low, distance high, position pointer,
// method): TRUE or FALSE; pops 20.
void sub_000F992A() {
    const uint32_t handle = vavodo_arg(0), out = vavodo_arg(3), method = vavodo_arg(4);
    const uint64_t distance = static_cast<uint64_t>(vavodo_arg(2)) << 32 | vavodo_arg(1);
    const uint32_t mark = g_esp, io = vavodo_locals(64, 4), buffer = io + 8;
    uint64_t position = 0;
    const bool moved = new_position(handle, distance, method, io, buffer, 0x000F992A, &position) &&
                       store_position(handle, position, io, buffer, 0x000F992A);
    if (moved && out) wr64(out, position);
    g_eax = moved ? 1 : 0;
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// FlushFileBuffers: (handle): TRUE or FALSE; pops 4.
void sub_000F99F2() {
    const uint32_t handle = vavodo_arg(0);
    const uint32_t mark = g_esp, io = vavodo_locals(8, 4);
    const uint32_t status = vavodo_kernel_call(kFlushFile, 0x000F99F3, {handle, io});
    vavodo_locals_release(mark);
    xapi_finish_bool(status, 0x000F99F4, 4);
}

// GetFileSizeEx: (handle, size pointer): TRUE or FALSE; pops 8.
void sub_000F9A19() {
    const uint32_t handle = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t mark = g_esp, io = vavodo_locals(64, 4), buffer = io + 8;
    const uint32_t status = query(handle, io, buffer, 56, kNetworkOpen, 0x000F9A1A);
    if (!xapi_failed(status)) wr64(out, rd64(buffer + 40));
    vavodo_locals_release(mark);
    xapi_finish_bool(status, 0x000F9A1B, 8);
}

// GetFileSize: (handle, high word pointer): the low word or 0xFFFFFFFF; pops 8.
void sub_000F9A57() {
    const uint32_t handle = vavodo_arg(0), high = vavodo_arg(1);
    const uint32_t mark = g_esp, size = vavodo_locals(8, 4);
    vavodo_call_args(sub_000F9A19, 0x000F9A58, {handle, size});
    if (g_eax == 0) {
        g_eax = 0xFFFFFFFFu;
    } else {
        if (high) wr32(high, rd32(size + 4));
        if (rd32(size) == 0xFFFFFFFFu) xapi_store_last_error(0);
        g_eax = rd32(size);
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// CreateFileA: (path, access, share, security, disposition, flags, template):
// the handle or 0xFFFFFFFF; pops 28. The kernel's disposition replaces the
// access argument in its stack slot.
void sub_000F9A92() {
    const uint32_t path = vavodo_arg(0), access = vavodo_arg(1), share = vavodo_arg(2);
    const uint32_t disposition = vavodo_arg(4), flags = vavodo_arg(5);
    uint32_t mapped = 0;
    switch (disposition) {
    case 1: mapped = 2; break;
    case 2: mapped = 5; break;
    case 3: mapped = 1; break;
    case 4: mapped = 3; break;
    case 5: mapped = (access & 0x40000000u) ? 4 : 0; break;
    default: mapped = 0; break;
    }
    if (mapped == 0) {
        xapi_last_error_from_status(0xC000000Du, 0x000F9A93);
        g_eax = 0xFFFFFFFFu;
        vavodo_ret(28);
        return;
    }
    vavodo_set_arg(1, mapped);
    const uint32_t mark = g_esp, handle = vavodo_locals(32, 4);
    const uint32_t io = handle + 4, name = handle + 12, attributes = handle + 20;
    vavodo_kernel_call(kInitAnsiString, 0x000F9A94, {name, path});
    const uint32_t length = rd16(name);
    const bool trailing_backslash = length > 1 && rd8(rd32(name + 4) + length - 1) == '\\';
    uint32_t options = (flags & 0x02000000u) ? 0x4000 : 0x40;
    if (flags & 0x04000000u) options += 0x1000;
    if (flags & 0x10000000u) options += 0x800;
    if (flags & 0x08000000u) options += 0x4;
    if (flags & 0x20000000u) options += 0x8;
    if (flags & 0x80000000u) options += 0x2;
    if (!(flags & 0x40000000u)) options += 0x20;
    uint32_t desired = access | 0x100000u | 0x80u;
    if (flags & 0x04000000u) desired |= 0x10000u;
    wr32(attributes, 0xFFFFFFFDu);
    wr32(attributes + 4, name);
    wr32(attributes + 8, 0x40);
    const uint32_t status = vavodo_kernel_call(
        kCreateFile, 0x000F9A95, {handle, desired, attributes, io, 0, flags & 0x7FA7u, share, mapped, options});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000F9A96);
        if (status == 0xC00000BAu) xapi_store_last_error(trailing_backslash ? 3 : 5);
        if (status == 0xC0000035u) xapi_store_last_error(80);
        g_eax = 0xFFFFFFFFu;
    } else {
        const uint32_t information = rd32(io + 4);
        const bool existed = (disposition == 2 && information == 3) || (disposition == 4 && information == 1);
        xapi_store_last_error(existed ? 183 : 0);
        g_eax = rd32(handle);
    }
    vavodo_locals_release(mark);
    vavodo_ret(28);
}

// CloseHandle: (handle): TRUE or FALSE; pops 4. Any kernel handle.
void sub_000F9C1D() {
    const uint32_t status = vavodo_kernel_call(kClose, 0x000F9C1E, {vavodo_arg(0)});
    xapi_finish_bool(status, 0x000F9C1F, 4);
}

// GetOverlappedResult: (handle, overlapped, count pointer, wait): TRUE or
// FALSE; pops 16.
void sub_000FA03E() {
    const uint32_t handle = vavodo_arg(0), overlapped = vavodo_arg(1), done = vavodo_arg(2), wait = vavodo_arg(3);
    if (rd32(overlapped) == kPending) {
        if (!wait) {
            xapi_store_last_error(996);
            g_eax = 0;
            vavodo_ret(16);
            return;
        }
        const uint32_t event = rd32(overlapped + 16);
        vavodo_call_args(sub_000F8F05, 0x000FA03F, {event ? event : handle, 0xFFFFFFFFu});
        if (g_eax != 0) {
            if (g_eax == 258) xapi_store_last_error(996);
            g_eax = 0;
            vavodo_ret(16);
            return;
        }
    }
    wr32(done, rd32(overlapped + 4));
    xapi_finish_bool(rd32(overlapped), 0x000FA040, 16);
}
