// Save directory names and the metadata file: the name hash as twelve
// hexadecimal digits, the byte-order check, the value reader over a window
// of 140 units, the name check and the directory touch.
#include "guest/xapi/save_data.h"
#include "guest/xapi/xapi_calls.h"

namespace {

// The hash's modulus, 2^48 - 59: the guest pushes it as an immediate.
constexpr uint64_t kHashModulus = 0x0000FFFFFFFFFFC5ull;

constexpr uint32_t kByteOrderMark = 0xFEFF;
constexpr uint32_t kEquals = 0x3D;

// The reader's window: 140 units, then one zero unit.
constexpr uint32_t kWindowUnits = 140;
constexpr uint32_t kWindowBytes = 2 * kWindowUnits;
// The line terminator counts as two units.
constexpr uint32_t kLineEndBytes = 4;

uint32_t digit(uint32_t v) {
    return v < 10 ? '0' + v : 'A' + v - 10;
}

// SetFilePointer(handle, distance, no high part, method).
void move_file(uint32_t handle, uint32_t distance, uint32_t method, uint32_t return_address) {
    vavodo_call_args(sub_000F9830, return_address, {handle, distance, 0, method});
}

// The wide substring search of the guest C runtime: the match or 0.
uint32_t find_wide(uint32_t text, uint32_t needle, uint32_t return_address) {
    vavodo_call_cdecl(sub_00101442, return_address, {text, needle});
    return g_eax;
}

}  // namespace

// (value 0 to 15): its uppercase hexadecimal digit; pops 4.
void sub_000FAD85() {
    g_eax = digit(vavodo_arg(0) & 0xFF);
    vavodo_ret(4);
}

// (name, out, size not used): the twelve digits of the name's hash and a
// zero byte in out; pops 12. The remainder goes through the guest C
// runtime, once per unit.
void sub_000FAD99() {
    const uint32_t name = vavodo_arg(0), out = vavodo_arg(1);
    uint64_t h = 0;
    for (uint32_t at = name; rd16(at) != 0; at += 2) {
        const uint64_t n = (h << 16) + rd16(at);
        vavodo_call_args(sub_00101390, 0x000FAD9A,
                         {static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32),
                          static_cast<uint32_t>(kHashModulus), static_cast<uint32_t>(kHashModulus >> 32)});
        h = g_eax | uint64_t{g_edx} << 32;
    }
    for (uint32_t i = XAPI_SAVE_HASH_DIGITS; i-- > 0; h >>= 4) wr8(out + i, static_cast<uint8_t>(digit(h & 15)));
    wr8(out + XAPI_SAVE_HASH_DIGITS, 0);
    vavodo_ret(12);
}

// (file, rewind): 1 when the file starts with the byte-order mark; the two
// bytes land in the upper half of the rewind argument's slot. Pops 8.
void sub_000FAE2B() {
    const uint32_t handle = vavodo_arg(0), rewind_slot = g_esp + 8;
    if (rd32(rewind_slot) != 0) move_file(handle, 0, 0, 0x000FAE2C);
    const uint32_t mark = g_esp;
    const uint32_t count = vavodo_locals(4, 4);
    vavodo_call_args(sub_000F95E9, 0x000FAE2D, {handle, rewind_slot + 2, 2, count, 0});
    const bool ok = g_eax != 0 && rd32(count) == 2 && rd16(rewind_slot + 2) == kByteOrderMark;
    vavodo_locals_release(mark);
    g_eax = ok ? 1 : 0;
    vavodo_ret(8);
}

// (file, key, out, out size in units): 1 with the key's value in out, or 0.
// Reads the file through a window of 140 units from the current position;
// lines without the key are skipped, and so is a value line longer than the
// window. After a value the file stands right after its line. Pops 16.
void sub_000FAE73() {
    const uint32_t handle = vavodo_arg(0), key = vavodo_arg(1), out = vavodo_arg(2), out_size = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t count = vavodo_locals(4, 4);
    const uint32_t window = vavodo_locals(kWindowBytes + 2, 4);
    wr16(window + kWindowBytes, 0);
    const uint32_t key_units = vavodo_guest_wstrlen(key, 0xFFFFFFFF);
    uint32_t fill = 0, request = kWindowUnits, valid = 0;
    bool data_present = false, skipping = false;
    uint32_t result = 0;
    for (;;) {
        if (!data_present) {
            vavodo_call_args(sub_000F95E9, 0x000FAE74, {handle, window + fill, 2 * request, count, 0});
            if (g_eax == 0 || rd32(count) == 0) break;
            valid = (fill & ~1u) + rd32(count);
            // Only what was read counts: units past it would still hold an
            // earlier window's text, and a stale key line there would give a
            // value the file does not have.
            if (valid < kWindowBytes + 2) vavodo_fill(window + valid, 0, kWindowBytes + 2 - valid);
        }
        data_present = false;
        if (skipping) {
            const uint32_t end = find_wide(window, XAPI_SAVE_LINE_END, 0x000FAE75);
            request = kWindowUnits;
            fill = 0;
            if (end != 0) {
                skipping = false;
                const uint32_t past = end - window + kLineEndBytes;
                if (valid > past) {
                    const uint32_t rest = valid - past;
                    vavodo_call_cdecl(sub_00100F50, 0x000FAE76, {window, window + past, rest});
                    fill = rest;
                    request = kWindowUnits - rest / 2;
                }
            }
            continue;
        }
        const uint32_t found = find_wide(window, key, 0x000FAE77);
        if (found == 0 || rd16(found + 2 * key_units) != kEquals) {
            data_present = true;
            skipping = true;
            continue;
        }
        const uint32_t value = found + 2 * key_units + 2;
        const uint32_t end = find_wide(value, XAPI_SAVE_LINE_END, 0x000FAE78);
        if (end == 0) {
            request = kWindowUnits;
            fill = 0;
            skipping = true;
            continue;
        }
        const uint32_t value_units = (end - value) / 2;
        const uint32_t n = out_size - 1 < value_units ? out_size - 1 : value_units;
        vavodo_call_cdecl(sub_00101405, 0x000FAE79, {out, value, n});
        wr16(out + 2 * n, 0);
        const uint32_t past = end - window + kLineEndBytes;
        if (past < valid) move_file(handle, past - valid, 1, 0x000FAE7A);
        result = 1;
        break;
    }
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(16);
}

// (metadata file path, name): 0 when the file's name value equals name, 1169
// when it differs or cannot be read, else the open's error. Opening creates
// an empty file when it is missing. Pops 8.
void sub_000FB100() {
    const uint32_t path = vavodo_arg(0), name = vavodo_arg(1);
    vavodo_call_args(sub_000F9A92, 0x000FB101, {path, 0x80100000, 0, 0, 4, 4, 0});
    const uint32_t handle = g_eax;
    if (handle == 0xFFFFFFFF) {
        vavodo_call(sub_000F9FD1, 0x000FB102);
        vavodo_ret(8);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t value = vavodo_locals(2 * XAPI_SAVE_NAME_UNITS, 4);
    uint32_t result = 1169;
    vavodo_call_args(sub_000FAE2B, 0x000FB103, {handle, 1});
    if (g_eax != 0) {
        vavodo_call_args(sub_000FAE73, 0x000FB104, {handle, XAPI_SAVE_NAME_KEY, value, XAPI_SAVE_NAME_UNITS});
        if (g_eax != 0) {
            uint32_t i = 0;
            while (rd16(value + 2 * i) == rd16(name + 2 * i) && rd16(value + 2 * i) != 0) i++;
            if (rd16(value + 2 * i) == rd16(name + 2 * i)) result = 0;
        }
    }
    vavodo_call_args(sub_000F9C1D, 0x000FB105, {handle});
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(8);
}

// (directory path): sets the directory's last write time to now; pops 4.
void sub_000FB180() {
    const uint32_t path = vavodo_arg(0);
    vavodo_call_args(sub_000F9A92, 0x000FB181, {path, 0xC0000000, 3, 0, 3, 0x02000000, 0});
    const uint32_t handle = g_eax;
    if (handle == 0xFFFFFFFF) {
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t record = vavodo_locals(40, 4);
    vavodo_fill(record, 0, 40);
    vavodo_kernel_call(0x0016FFC4, 0x000FB182, {record + 16});
    vavodo_kernel_call(0x00170038, 0x000FB183, {handle, io, record, 40, 4});
    vavodo_call_args(sub_000F9C1D, 0x000FB184, {handle});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
