// Resource file slots: two open-file slots (numbers 1 and 2) through which
// the game reads whole resource files with the system library's file calls.
#include "runtime/vavodo.h"

namespace {

// Slot s's record (status, handle, free byte) at g:0x6B1D1C + 12 s. Only 1
// and 2 are slots: the bytes in front of slot 1 belong to ContiguousPool.
const uint32_t kSlots = 0x6B1D1C, kSlotBytes = 12;
const uint32_t kStatus = 0, kHandle = 4, kFree = 8;
const uint32_t kInvalidHandle = 0xFFFFFFFF;

// The path's format text and first value, and the start-up texts.
const uint32_t kPathFormat = 0x17C6B0, kPathWord = 0x1CB8B0, kStartText = 0x17C6B8, kDoneText = 0x171088;
const uint32_t kPathBytes = 260;

uint32_t record(uint32_t slot) {
    return kSlots + kSlotBytes * slot;
}

// A number a failed open left (0) or any other word must not reach the
// records in front of the slots.
bool is_slot(uint32_t slot, const char* routine) {
    if (slot == 1 || slot == 2) return true;
    VAVODO_LOG_ONCE("[RESFILE] %s of slot %u ignored: only slots 1 and 2 exist\n", routine, slot);
    return false;
}

}  // namespace

// Start-up: both slots free, between two debug prints.
void sub_000E7230() {
    vavodo_call_cdecl(sub_000E3CA0, 0x000E7231, {kStartText});
    wr8(record(1) + kFree, 1);
    wr8(record(2) + kFree, 1);
    vavodo_call_cdecl(sub_000E3CA0, 0x000E7232, {kDoneText});
    vavodo_ret();
}

// Open (name): eax = the slot taken, or 0. The path is formatted into a
// 260-byte stack buffer; a path that does not fit fails the open instead of
// running over the caller's frame.
void sub_000E70D0() {
    const uint32_t name = vavodo_arg(0);
    uint32_t slot = 0;
    if (rd8(record(1) + kFree)) slot = 1;
    else if (rd8(record(2) + kFree)) slot = 2;
    if (!slot) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t path = vavodo_locals(kPathBytes, 4);
    vavodo_call_cdecl(sub_0010128D, 0x000E70D1, {path, kPathBytes, kPathFormat, rd32(kPathWord), name});
    if (g_eax >= kPathBytes) {  // -1 when cut; the whole buffer with no room for the terminator
        wr8(path + kPathBytes - 1, 0);
        char shown[64];
        vavodo_guest_cstr(shown, sizeof shown, name);
        VAVODO_LOG_ONCE("[RESFILE] path of \"%s\" longer than %u bytes: not opened\n", shown, kPathBytes - 1);
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000F9A92, 0x000E70D2, {path, 0x80000000u, 0, 0, 3, 0x80, 0});
    vavodo_locals_release(mark);
    const uint32_t handle = g_eax;
    wr32(record(slot) + kHandle, handle);
    if (handle == kInvalidHandle) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    wr32(record(slot) + kStatus, 0);
    wr8(record(slot) + kFree, 0);
    g_eax = slot;
    vavodo_ret();
}

// Size (slot): eax = the file's size in bytes; 0 for a number that is no slot.
void sub_000E70B0() {
    const uint32_t slot = vavodo_arg(0);
    if (!is_slot(slot, "size")) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000F9A57, 0x000E70B1, {rd32(record(slot) + kHandle), 0});
    vavodo_ret();
}

// Read (slot, buffer, count): status 0 when the whole count came, else 8;
// al = 1 when at least one byte came.
void sub_000E71A0() {
    const uint32_t slot = vavodo_arg(0), buffer = vavodo_arg(1), count = vavodo_arg(2);
    if (!is_slot(slot, "read")) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t done = vavodo_locals(4, 4);
    wr32(done, 0);
    vavodo_call_args(sub_000F95E9, 0x000E71A1, {rd32(record(slot) + kHandle), buffer, count, done, 0});
    const uint32_t read = rd32(done);
    vavodo_locals_release(mark);
    wr32(record(slot) + kStatus, read == count ? 0 : 8);
    g_eax = read != 0 ? 1 : 0;
    vavodo_ret();
}

// Step back one byte (slot): al = 1 unless the move failed.
void sub_000E7200() {
    const uint32_t slot = vavodo_arg(0);
    if (!is_slot(slot, "step back")) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000F9830, 0x000E7201, {rd32(record(slot) + kHandle), 0xFFFFFFFFu, 0, 1});
    g_eax = g_eax != 0xFFFFFFFFu ? 1 : 0;
    vavodo_ret();
}

// Close (address of the word holding the slot number): al = 1. The word is
// left as it is; a number that is no slot changes nothing.
void sub_000E7170() {
    const uint32_t slot = rd32(vavodo_arg(0));
    if (slot == 1 || slot == 2) {
        vavodo_call_args(sub_000F9C1D, 0x000E7171, {rd32(record(slot) + kHandle)});
        wr8(record(slot) + kFree, 1);
    }
    g_eax = 1;
    vavodo_ret();
}
