// Volume queries (free space, cluster size, sector size) and the removal of
// a drive letter's link.
#include "guest/xapi/xapi_calls.h"

namespace {

// Size information as the kernel answers class 3.
enum : uint32_t {
    kTotalUnits = 0,
    kAvailableUnits = 8,
    kSectorsPerUnit = 16,
    kBytesPerSector = 20,
    kSizeInfoBytes = 24,
};

// The return addresses of one query's calls, in the order it makes them.
struct QuerySites {
    uint32_t init, open, open_error, get_error, set_error, query, close, query_error;
};

// Opens the path in the argument slot for a free-space query and reads its
// size information into `info`. The handle lands in the path's slot. False
// with the last error set (file not found after a failed open becomes path
// not found).
bool query_size(uint32_t path_slot, uint32_t info, const QuerySites& at) {
    const uint32_t mark = g_esp;
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    vavodo_kernel_call(0x0016FFF0, at.init, {string, rd32(path_slot)});
    wr32(attributes, 0xFFFFFFFD);
    wr32(attributes + 4, string);
    wr32(attributes + 8, 0x40);
    uint32_t status = vavodo_kernel_call(0x00170054, at.open, {path_slot, 0x00100001, attributes, io, 3, 0x00800021});
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, at.open_error);
        vavodo_call(sub_000F9FD1, at.get_error);
        if (g_eax == 2) vavodo_call_args(sub_000F9FF9, at.set_error, {3});
        vavodo_locals_release(mark);
        return false;
    }
    const uint32_t handle = rd32(path_slot);
    status = vavodo_kernel_call(0x00170040, at.query, {handle, io, info, kSizeInfoBytes, 3});
    vavodo_kernel_call(0x0016FFDC, at.close, {handle});
    vavodo_locals_release(mark);
    if (xapi_failed(status)) {
        xapi_last_error_from_status(status, at.query_error);
        return false;
    }
    return true;
}

}  // namespace

// GetDiskFreeSpaceExA: (path, free bytes available or 0, total bytes or 0,
// total free bytes or 0): 1, or 0 with the last error set; pops 16.
void sub_000FA0A3() {
    const uint32_t path_slot = g_esp + 4;
    const uint32_t available = vavodo_arg(1), total = vavodo_arg(2), total_free = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(kSizeInfoBytes, 4);
    static const QuerySites at = {0x000FA0B6, 0x000FA0E8, 0x000FA0F2, 0x000FA0F7,
                                  0x000FA103, 0x000FA120, 0x000FA12B, 0x000FA135};
    if (!query_size(path_slot, info, at)) {
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret(16);
        return;
    }
    const uint32_t unit_bytes = rd32(info + kSectorsPerUnit) * rd32(info + kBytesPerSector);
    const uint64_t free_bytes = xapi_multiply64(rd64(info + kAvailableUnits), unit_bytes, 0x000FA151);
    const uint64_t total_bytes = xapi_multiply64(rd64(info + kTotalUnits), unit_bytes, 0x000FA163);
    vavodo_locals_release(mark);
    if (available) wr64(available, free_bytes);
    if (total) wr64(total, total_bytes);
    if (total_free) wr64(total_free, free_bytes);
    g_eax = 1;
    vavodo_ret(16);
}

// (drive letter in the low byte): the Win32 code of removing its link, 0 on
// success; a removed X also clears the byte the USB input library compares
// with its unit's drive letter. Pops 4.
void sub_000FA4C7() {
    const uint32_t letter_slot = g_esp + 4;
    wr8(letter_slot, rd8(letter_slot) & ~0x20u);
    const uint8_t letter = rd8(letter_slot);
    const uint32_t mark = g_esp;
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t name = vavodo_locals(64, 4);
    vavodo_call_cdecl(sub_000FF763, 0x000FA4EA,
                      {name, 0x00184D34, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(letter)))});
    vavodo_kernel_call(0x0016FFF0, 0x000FA4FE, {string, name});
    const uint32_t status = vavodo_kernel_call(0x00170094, 0x000FA508, {string});
    if (letter == 'X' && !xapi_failed(status)) wr8(0x008D399C, 0);
    const uint32_t code = vavodo_kernel_call(0x0016FFD4, 0x000FA520, {status});
    vavodo_locals_release(mark);
    g_eax = code;
    vavodo_ret(4);
}

// (path): bytes per allocation unit, or 0 with the last error set; pops 4.
void sub_000FA524() {
    const uint32_t path_slot = g_esp + 4;
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(kSizeInfoBytes, 4);
    static const QuerySites at = {0x000FA537, 0x000FA569, 0x000FA573, 0x000FA578,
                                  0x000FA584, 0x000FA59E, 0x000FA5A9, 0x000FA5B3};
    g_eax = query_size(path_slot, info, at) ? rd32(info + kSectorsPerUnit) * rd32(info + kBytesPerSector) : 0;
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// (path): bytes per sector, or 0 with the last error set; pops 4.
void sub_000FA5C3() {
    const uint32_t path_slot = g_esp + 4;
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(kSizeInfoBytes, 4);
    static const QuerySites at = {0x000FA5D6, 0x000FA608, 0x000FA612, 0x000FA617,
                                  0x000FA623, 0x000FA63D, 0x000FA648, 0x000FA652};
    g_eax = query_size(path_slot, info, at) ? rd32(info + kBytesPerSector) : 0;
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
