// Directory search: FindFirstFileA and FindNextFileA over the kernel's
// directory query, one entry per call, converted into the Win32 find record.
#include "guest/xapi/xapi_calls.h"

namespace {

// The kernel's entry (class 1) at the start of the 328-byte query buffer.
enum : uint32_t {
    kEntryCreation = 8,
    kEntryLastAccess = 16,
    kEntryLastWrite = 24,
    kEntryEndOfFile = 40,
    kEntryAttributes = 56,
    kEntryNameLength = 60,
    kEntryName = 64,
    kQueryBufferBytes = 328,
    kNameBytesThatFit = kQueryBufferBytes - kEntryName,
};
// The 320-byte find record.
enum : uint32_t {
    kFindAttributes = 0,
    kFindCreation = 4,
    kFindLastAccess = 12,
    kFindLastWrite = 20,
    kFindSizeHigh = 28,
    kFindSizeLow = 32,
    kFindName = 44,
    kFindShortName = 304,
};

// One directory query into `buffer` with `pattern` (0: none), restart 0.
uint32_t query_entry(uint32_t handle, uint32_t io, uint32_t buffer, uint32_t pattern, uint32_t return_address) {
    return vavodo_kernel_call(0x001700D4, return_address,
                              {handle, 0, 0, 0, io, buffer, kQueryBufferBytes, 1, pattern, 0});
}

}  // namespace

// (kernel entry, find record): the entry's name length; fills the record,
// the two reserved words left as they were. Pops 8.
void sub_000FABBB() {
    const uint32_t entry = vavodo_arg(0), record = vavodo_arg(1);
    wr32(record + kFindAttributes, rd32(entry + kEntryAttributes));
    wr64(record + kFindCreation, rd64(entry + kEntryCreation));
    wr64(record + kFindLastAccess, rd64(entry + kEntryLastAccess));
    wr64(record + kFindLastWrite, rd64(entry + kEntryLastWrite));
    wr32(record + kFindSizeHigh, rd32(entry + kEntryEndOfFile + 4));
    wr32(record + kFindSizeLow, rd32(entry + kEntryEndOfFile));
    const uint32_t length = rd32(entry + kEntryNameLength);
    // No more than the query buffer can hold, so the name's zero always
    // lands inside the record whatever length the entry claims.
    const uint32_t copied = length < kNameBytesThatFit ? length : kNameBytesThatFit;
    xapi_move_bytes(entry + kEntryName, record + kFindName, copied);
    wr8(record + kFindName + copied, 0);
    wr8(record + kFindShortName, 0);
    g_eax = length;
    vavodo_ret(8);
}

// FindFirstFileA: (path, find record): the search handle (the directory's),
// or -1 with the last error set. The path is split at its last backslash
// into the directory and the pattern, both over the caller's characters; a
// pattern "*.*" asks for every entry. Pops 8.
void sub_000FAC27() {
    const uint32_t path_slot = g_esp + 4, record = vavodo_arg(1);
    const uint32_t path = rd32(path_slot);
    const uint32_t mark = g_esp;
    const uint32_t whole = vavodo_locals(8, 4);
    const uint32_t directory = vavodo_locals(8, 4);
    const uint32_t pattern = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t buffer = vavodo_locals(kQueryBufferBytes, 4);
    vavodo_kernel_call(0x0016FFF0, 0x000FAC28, {whole, path});
    const uint32_t length = rd16(whole);
    uint32_t cut = length;
    while (cut > 0 && rd8(path + cut - 1) != '\\') cut--;
    if (cut == 0 || cut == length) {
        vavodo_call_args(sub_000F9FF9, 0x000FAC29, {87});
        vavodo_locals_release(mark);
        g_eax = 0xFFFFFFFF;
        vavodo_ret(8);
        return;
    }
    wr16(directory, static_cast<uint16_t>(cut));
    wr16(directory + 2, static_cast<uint16_t>(cut));
    wr32(directory + 4, path);
    const uint32_t pattern_length = length - cut;
    const bool every_entry = pattern_length == 3 && rd8(path + cut) == '*' && rd8(path + cut + 1) == '.' &&
                             rd8(path + cut + 2) == '*';
    wr16(pattern, static_cast<uint16_t>(every_entry ? 0 : pattern_length));
    wr16(pattern + 2, static_cast<uint16_t>(pattern_length));
    wr32(pattern + 4, path + cut);
    wr32(attributes, 0xFFFFFFFD);
    wr32(attributes + 4, directory);
    wr32(attributes + 8, 0x40);
    uint32_t status = vavodo_kernel_call(0x00170054, 0x000FAC2A, {path_slot, 0x00100001, attributes, io, 3, 0x4021});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000FAC2B);
        vavodo_locals_release(mark);
        g_eax = 0xFFFFFFFF;
        vavodo_ret(8);
        return;
    }
    const uint32_t handle = rd32(path_slot);
    status = query_entry(handle, io, buffer, pattern, 0x000FAC2C);
    if (xapi_failed(status)) {
        vavodo_kernel_call(0x0016FFDC, 0x000FAC2D, {handle});
        xapi_last_error_from_status(status, 0x000FAC2E);
        vavodo_locals_release(mark);
        g_eax = 0xFFFFFFFF;
        vavodo_ret(8);
        return;
    }
    vavodo_call_args(sub_000FABBB, 0x000FAC2F, {buffer, record});
    vavodo_locals_release(mark);
    g_eax = handle;
    vavodo_ret(8);
}

// FindNextFileA: (search handle, find record): 1 with the next entry, or 0
// with the last error set; the handle stays open. Pops 8.
void sub_000FAD34() {
    const uint32_t handle = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t buffer = vavodo_locals(kQueryBufferBytes, 4);
    const uint32_t status = query_entry(handle, io, buffer, 0, 0x000FAD35);
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, 0x000FAD36);
        g_eax = 0;
    } else {
        vavodo_call_args(sub_000FABBB, 0x000FAD37, {buffer, record});
        g_eax = 1;
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
