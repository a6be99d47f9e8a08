// GameFile: one guest word holding a system-library file handle (-1 when
// closed), with the open, create, read, write, seek, size and close methods
// the save-file code uses on its stack frame.
#include "runtime/vavodo.h"

namespace {

const uint32_t kClosed = 0xFFFFFFFF;

// Open (disposition 3) and create (2) share one shape: close what is open
// (its result dropped), then the library's create with share mode 0, no
// security record and no template; eax = ecx = 1 when a handle came back.
void open_with(uint32_t disposition, uint32_t start) {
    const uint32_t file = g_ecx;
    const uint32_t path = vavodo_arg(0), access = vavodo_arg(1), flags = vavodo_arg(2);
    if (rd32(file) != kClosed) {
        vavodo_call_args(sub_000F9C1D, start + 1, {rd32(file)});
        wr32(file, kClosed);
    }
    vavodo_call_args(sub_000F9A92, start + 2, {path, access, 0, 0, disposition, flags, 0});
    wr32(file, g_eax);
    const uint32_t opened = g_eax != kClosed ? 1 : 0;
    g_eax = opened;
    g_ecx = opened;
    vavodo_ret(12);
}

}  // namespace

// Construct from a handle: eax this, ecx the handle; pops 4.
void sub_000EF4A0() {
    const uint32_t file = g_ecx, handle = vavodo_arg(0);
    wr32(file, handle);
    g_eax = file;
    g_ecx = handle;
    vavodo_ret(4);
}

// Size: the low 32 bits from the library's size query (no high part).
void sub_000EF4B0() {
    vavodo_call_args(sub_000F9A57, 0x000EF4B1, {rd32(g_ecx), 0});
    vavodo_ret();
}

// Seek to an absolute position (from the start); eax the new position.
void sub_000EF4C0() {
    const uint32_t position = vavodo_arg(0);
    vavodo_call_args(sub_000F9830, 0x000EF4C1, {rd32(g_ecx), position, 0, 0});
    vavodo_ret(4);
}

// Read (buffer, count, bytes-read pointer): the library's result.
void sub_000EF4E0() {
    const uint32_t buffer = vavodo_arg(0), count = vavodo_arg(1), got = vavodo_arg(2);
    vavodo_call_args(sub_000F95E9, 0x000EF4E1, {rd32(g_ecx), buffer, count, got, 0});
    vavodo_ret(12);
}

// Write everything (buffer, count): 1 only when the call succeeded and wrote
// count bytes. The written count lands in this routine's own second
// argument slot, as the guest code passes that slot's address.
void sub_000EF500() {
    const uint32_t buffer = vavodo_arg(0), count = vavodo_arg(1);
    const uint32_t written = g_esp + 8;
    vavodo_call_args(sub_000F96D6, 0x000EF501, {rd32(g_ecx), buffer, count, written, 0});
    g_eax = g_eax != 0 && rd32(written) == count ? 1 : 0;
    vavodo_ret(8);
}

// Close: the library's close result, or -1 (and no call) when closed.
void sub_000EF540() {
    const uint32_t file = g_ecx;
    const uint32_t handle = rd32(file);
    if (handle == kClosed) {
        g_eax = kClosed;
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000F9C1D, 0x000EF541, {handle});
    wr32(file, kClosed);
    vavodo_ret();
}

// Open an existing file (path, access, flags).
void sub_000EF560() {
    open_with(3, 0x000EF560);
}

// Create or truncate (path, access, flags).
void sub_000EF5B0() {
    open_with(2, 0x000EF5B0);
}
