// Directories: CreateDirectoryA, RemoveDirectoryA, and the deletion of a
// whole tree below an open root (children first, the root last).
#include "guest/xapi/xapi_calls.h"

namespace {

// A directory entry of class 1 as the kernel writes it.
enum : uint32_t {
    kEntryAttributes = 56,
    kEntryNameLength = 60,
    kEntryName = 64,
    kEntryBufferBytes = 326,
};
enum : uint32_t {
    kReadOnly = 0x01,
    kDirectory = 0x10,
    kKeptAttributes = 0x3126,
    kNormal = 0x80,
    kBasicInfoBytes = 40,
    kBasicInfoClass = 4,
    kDispositionClass = 13,
};
enum : uint32_t {
    kNoSuchFile = 0xC000000F,
    kNoMoreFiles = 0x80000006,
};

// Object attributes {root, counted string, 0x40} in `at`.
void put_attributes(uint32_t at, uint32_t root, uint32_t string) {
    wr32(at, root);
    wr32(at + 4, string);
    wr32(at + 8, 0x40);
}

// Applies a basic-information record that changes only the attributes, to
// (attributes AND 0x3126) OR 0x80.
uint32_t make_writable(uint32_t handle, uint32_t io, uint32_t attributes, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(kBasicInfoBytes, 4);
    vavodo_fill(record, 0, kBasicInfoBytes);
    wr32(record + 32, (attributes & kKeptAttributes) | kNormal);
    const uint32_t status =
        vavodo_kernel_call(0x00170038, return_address, {handle, io, record, kBasicInfoBytes, kBasicInfoClass});
    vavodo_locals_release(mark);
    return status;
}

// Marks the handle's file for deletion when its last handle closes.
uint32_t delete_on_close(uint32_t handle, uint32_t io, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t disposition = vavodo_locals(4, 4);
    wr8(disposition, 1);
    const uint32_t status =
        vavodo_kernel_call(0x00170038, return_address, {handle, io, disposition, 1, kDispositionClass});
    vavodo_locals_release(mark);
    return status;
}

}  // namespace

// CreateDirectoryA: (path, security attributes, not read): 1, or 0 with the
// last error set; pops 8.
void sub_000FEAC5() {
    const uint32_t path = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t handle = vavodo_locals(4, 4);
    vavodo_kernel_call(0x0016FFF0, 0x000FEAD8, {string, path});
    put_attributes(attributes, 0xFFFFFFFD, string);
    const uint32_t status =
        vavodo_kernel_call(0x00170050, 0x000FEB13, {handle, 0x00100001, attributes, io, 0, 0x80, 3, 2, 0x4021});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000FEB2B);
        g_eax = 0;
    } else {
        vavodo_kernel_call(0x0016FFDC, 0x000FEB20, {rd32(handle)});
        g_eax = 1;
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// RemoveDirectoryA: (path): 1, or 0 with the last error set; pops 4. The
// disposition byte lives in the top byte of the path argument's slot.
void sub_000FEB31() {
    const uint32_t path_slot = g_esp + 4;
    const uint32_t mark = g_esp;
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t handle = vavodo_locals(4, 4);
    vavodo_kernel_call(0x0016FFF0, 0x000FEB44, {string, rd32(path_slot)});
    put_attributes(attributes, 0xFFFFFFFD, string);
    uint32_t status = vavodo_kernel_call(0x00170054, 0x000FEB76, {handle, 0x00110000, attributes, io, 7, 0x4021});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000FEB80);
        g_eax = 0;
    } else {
        wr8(path_slot + 3, 1);
        status = vavodo_kernel_call(0x00170038, 0x000FEB9E, {rd32(handle), io, path_slot + 3, 1, kDispositionClass});
        vavodo_kernel_call(0x0016FFDC, 0x000FEBA9, {rd32(handle)});
        if (xapi_failed(status)) {
            xapi_last_error_from_status(status, 0x000FEBB8);
            g_eax = 0;
        } else {
            g_eax = 1;
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// (open directory, 326-byte entry buffer): a status. Deletes every entry,
// depth first with the same buffer at every level, then the directory itself
// when its entries ran out; the first failure stops it. Pops 8.
void sub_000FEBBF() {
    const uint32_t directory = vavodo_arg(0), buffer = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t child_slot = vavodo_locals(4, 4);
    uint32_t restart = 1;
    uint32_t status;
    for (;;) {
        status = vavodo_kernel_call(0x001700D4, 0x000FEBED,
                                    {directory, 0, 0, 0, io, buffer, kEntryBufferBytes, 1, 0, restart});
        restart = 0;
        if (xapi_failed(status)) break;
        wr8(buffer + kEntryName + rd32(buffer + kEntryNameLength), 0);
        vavodo_kernel_call(0x0016FFF0, 0x000FEC19, {string, buffer + kEntryName});
        const uint32_t entry_attributes = rd32(buffer + kEntryAttributes);
        const bool is_directory = (entry_attributes & kDirectory) != 0;
        put_attributes(attributes, directory, string);
        status = vavodo_kernel_call(
            0x00170054, 0x000FEC5E,
            {child_slot, 0x00110100u + (is_directory ? 1u : 0u), attributes, io, 7, is_directory ? 0x4001u : 0x4040u});
        if (xapi_failed(status)) break;
        const uint32_t child = rd32(child_slot);
        if (is_directory) {
            vavodo_call_args(sub_000FEBBF, 0x000FEC71, {child, buffer});
            status = g_eax;
        } else {
            status = 0;
            if (entry_attributes & kReadOnly) status = make_writable(child, io, entry_attributes, 0x000FECA9);
            if (!xapi_failed(status)) status = delete_on_close(child, io, 0x000FECC8);
        }
        vavodo_kernel_call(0x0016FFDC, 0x000FECD3, {child});
        if (xapi_failed(status)) break;
    }
    if (status == kNoSuchFile || status == kNoMoreFiles) {
        // The attribute word is whatever the buffer last held.
        make_writable(directory, io, rd32(buffer + kEntryAttributes), 0x000FED1D);
        status = delete_on_close(directory, io, 0x000FED32);
    }
    vavodo_locals_release(mark);
    g_eax = status;
    vavodo_ret(8);
}

// (path relative to the root, root directory handle): a status; opens the
// tree's root, empties and deletes it. Pops 8.
void sub_000FED3C() {
    const uint32_t path = vavodo_arg(0), root = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kEntryBufferBytes, 4);
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t handle = vavodo_locals(4, 4);
    vavodo_kernel_call(0x0016FFF0, 0x000FED53, {string, path});
    put_attributes(attributes, root, string);
    uint32_t status = vavodo_kernel_call(0x00170054, 0x000FED84, {handle, 0x00110101, attributes, io, 3, 0x4021});
    if (!xapi_failed(status)) {
        vavodo_call_args(sub_000FEBBF, 0x000FED99, {rd32(handle), buffer});
        status = g_eax;
        vavodo_kernel_call(0x0016FFDC, 0x000FEDA4, {rd32(handle)});
    }
    vavodo_locals_release(mark);
    g_eax = status;
    vavodo_ret(8);
}
