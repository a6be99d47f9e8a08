// Saved games: create or open, delete, and the first/next/close search over
// the save directories under a save root. A save is a directory named by
// its name's hash text holding the metadata file with the name.
//
// The path buffers live on the guest stack (260 bytes, 324 for the delete);
// a root too long to leave room there for the digits, the metadata file
// name and the terminator is refused with 206 (file name too long) before
// anything is copied or opened. A failed metadata write removes the new
// directory with the metadata file in it.
#include "guest/xapi/save_data.h"
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kPathBytes = 260;
constexpr uint32_t kDeletePathBytes = 324;
constexpr uint32_t kNameTooLong = 206;

constexpr uint32_t kSearchTag = 0x53425645;
constexpr uint32_t kContextBytes = 272;
enum : uint32_t { kContextHandle = 4, kContextRootLength = 8, kContextRoot = 12 };

// The find record of a save search.
enum : uint32_t { kRecordAttributes = 0, kRecordName = 44, kRecordPath = 320, kRecordSaveName = 580 };

uint32_t length_of(uint32_t text) {
    return vavodo_guest_strlen(text, 0xFFFFFFFF);
}

// strcpy / strcat on guest memory; the end of what was written.
uint32_t copy_text(uint32_t to, uint32_t from) {
    const uint32_t n = length_of(from);
    xapi_move_bytes(from, to, n + 1);
    return to + n;
}
uint32_t append_text(uint32_t to, uint32_t from) {
    return copy_text(to + length_of(to), from);
}

// Whether a save directory path and its metadata file name fit `bytes`
// after `prefix` characters and the root.
bool fits(uint32_t prefix, uint32_t root_length, uint32_t bytes) {
    const uint64_t needed =
        uint64_t{prefix} + root_length + XAPI_SAVE_HASH_DIGITS + length_of(XAPI_SAVE_METADATA_NAME) + 1;
    return needed <= bytes;
}

// The directory path: root, then the name's hash text. Its length.
uint32_t save_directory(uint32_t path, uint32_t root, uint32_t name, uint32_t size_base, uint32_t return_address) {
    copy_text(path, root);
    const uint32_t root_end = length_of(path);
    vavodo_call_args(sub_000FAD99, return_address, {name, path + root_end, size_base - root_end});
    return length_of(path);
}

uint32_t process_heap() {
    return rd32(0x008D91D0);
}

}  // namespace

// (find record, root, root length): 1 when the record's entry is a save
// directory, its name then in the record; 0 otherwise. The record's path
// field gets the entry's directory path with a trailing backslash. Pops 12.
void sub_000FAFFE() {
    const uint32_t record_slot = g_esp + 4;
    const uint32_t record = vavodo_arg(0), root = vavodo_arg(1), root_length = vavodo_arg(2);
    if (!(rd32(record + kRecordAttributes) & 0x10)) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    const uint32_t path = record + kRecordPath;
    copy_text(path, root);
    copy_text(path + root_length, record + kRecordName);
    const uint32_t t = root_length + length_of(record + kRecordName);
    if (t <= 258) {
        wr8(path + t, '\\');
        wr8(path + t + 1, 0);
    }
    if (t >= 247) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    copy_text(path + t, XAPI_SAVE_METADATA_NAME);
    vavodo_call_args(sub_000F9A92, 0x000FAFFF, {path, 0x80000000, 1, 0, 3, 0x80, 0});
    wr32(record_slot, g_eax);
    const uint32_t handle = g_eax;
    uint32_t result = 0;
    if (handle != 0xFFFFFFFF) {
        vavodo_call_args(sub_000FAE2B, 0x000FB000, {handle, 1});
        if (g_eax != 0) {
            vavodo_call_args(sub_000FAE73, 0x000FB001,
                             {handle, XAPI_SAVE_NAME_KEY, record + kRecordSaveName, XAPI_SAVE_NAME_UNITS});
            result = g_eax;
        }
        vavodo_call_args(sub_000F9C1D, 0x000FB002, {handle});
    }
    wr8(path + t + 1, 0);
    g_eax = result;
    vavodo_ret(12);
}

// (root, name, disposition, flags, path buffer or 0, its size): a Win32
// code. Creates the save directory and its metadata file, or opens an
// existing save (disposition 3) after checking its stored name; the path
// buffer gets the directory path with a trailing backslash. Pops 24.
void sub_000FB1DC() {
    const uint32_t root_slot = g_esp + 4, name_slot = g_esp + 8;
    const uint32_t root = vavodo_arg(0), name = vavodo_arg(1), disposition = vavodo_arg(2), flags = vavodo_arg(3);
    const uint32_t out = vavodo_arg(4), out_size = vavodo_arg(5);
    if (!fits(0, length_of(root), kPathBytes)) {
        g_eax = kNameTooLong;
        vavodo_ret(24);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t path = vavodo_locals(kPathBytes, 4);
    const uint32_t text = vavodo_locals(2 * 152, 4);
    const uint32_t string = vavodo_locals(8, 4);
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t io = vavodo_locals(8, 4);
    const uint32_t allocation = vavodo_locals(8, 4);
    const uint32_t l = save_directory(path, root, name, 247, 0x000FB1DD);
    auto leave = [&](uint32_t code) {
        vavodo_locals_release(mark);
        g_eax = code;
        vavodo_ret(24);
    };
    // The name check on the metadata file; the path is cut back after it.
    auto check_name = [&](uint32_t return_address) {
        append_text(path, XAPI_SAVE_METADATA_NAME);
        vavodo_call_args(sub_000FB100, return_address, {path, name});
        wr8(path + l, 0);
        return g_eax;
    };
    if (disposition == 3) {
        const uint32_t code = check_name(0x000FB1DE);
        if (code != 0) return leave(code);
    } else {
        vavodo_call_args(sub_000FEAC5, 0x000FB1DF, {path, 0});
        if (g_eax == 0) {
            vavodo_call(sub_000F9FD1, 0x000FB1E0);
            if (g_eax != 183) return leave(g_eax);
            if (check_name(0x000FB1E1) != 0) return leave(82);
            vavodo_call_args(sub_000FB180, 0x000FB1E2, {path});
            if (disposition == 1) return leave(183);
        } else {
            append_text(path, XAPI_SAVE_METADATA_NAME);
            vavodo_kernel_call(0x0016FFF0, 0x000FB1E3, {string, path});
            wr32(attributes, 0xFFFFFFFD);
            wr32(attributes + 4, string);
            wr32(attributes + 8, 0x40);
            wr64(allocation, 1);
            const uint32_t status = vavodo_kernel_call(
                0x00170050, 0x000FB1E4, {root_slot, 0xC0100000, attributes, io, allocation, 4, 0, 3, 0x22});
            wr8(path + l, 0);
            if (xapi_failed(status)) {
                const uint32_t code = vavodo_kernel_call(0x0016FFD4, 0x000FB1E5, {status});
                vavodo_call_args(sub_000FEB31, 0x000FB1E6, {path});
                return leave(code);
            }
            const uint32_t file = rd32(root_slot);
            const uint32_t format = (flags & 1) ? XAPI_SAVE_FORMAT_FLAGGED : XAPI_SAVE_FORMAT;
            vavodo_call_cdecl(sub_001014A0, 0x000FB1E7,
                              {text, 152, format, 0xFEFF, XAPI_SAVE_NAME_KEY, 0x3D, name, XAPI_SAVE_LINE_END,
                               XAPI_SAVE_TRAILER});
            const uint32_t bytes = 2 * vavodo_guest_wstrlen(text, 152);
            for (uint32_t written = 0; written < bytes; written += rd32(name_slot)) {
                vavodo_call_args(sub_000F96D6, 0x000FB1E8, {file, text + written, bytes - written, name_slot, 0});
                if (g_eax == 0) {
                    vavodo_call(sub_000F9FD1, 0x000FB1E9);
                    const uint32_t code = g_eax;
                    vavodo_call_args(sub_000F9C1D, 0x000FB1EA, {file});
                    // The metadata file is in it: the directory goes as a
                    // tree, or the name could never be created again.
                    vavodo_call_args(sub_000FED3C, 0x000FB1EB, {path, 0xFFFFFFFD});
                    return leave(code);
                }
            }
            vavodo_call_args(sub_000F9C1D, 0x000FB1EC, {file});
        }
    }
    if (out != 0) {
        vavodo_call_args(sub_000FA74C, 0x000FB1ED, {out, path, out_size});
        if (static_cast<int32_t>(l) < static_cast<int32_t>(out_size) - 1) {
            wr8(out + l, '\\');
            wr8(out + l + 1, 0);
        }
    }
    leave(0);
}

// (root, name): a Win32 code; checks the save's stored name, then deletes
// its directory tree. Pops 8.
void sub_000FB43F() {
    const uint32_t root = vavodo_arg(0), name = vavodo_arg(1);
    const uint32_t prefix = length_of(XAPI_SAVE_ABSOLUTE_PREFIX);
    if (!fits(prefix, length_of(root), kDeletePathBytes)) {
        g_eax = kNameTooLong;
        vavodo_ret(8);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t path = vavodo_locals(kDeletePathBytes, 4);
    copy_text(path, XAPI_SAVE_ABSOLUTE_PREFIX);
    append_text(path, root);
    const uint32_t so_far = length_of(path);
    vavodo_call_args(sub_000FAD99, 0x000FB440, {name, path + so_far, 311 - so_far});
    const uint32_t l = length_of(path);
    append_text(path, XAPI_SAVE_METADATA_NAME);
    vavodo_call_args(sub_000FB100, 0x000FB441, {path + prefix, name});
    wr8(path + l, 0);
    uint32_t code = g_eax;
    if (code == 0) {
        wr8(path + l, '\\');
        wr8(path + l + 1, 0);
        vavodo_call_args(sub_000FED3C, 0x000FB442, {path, 0});
        code = vavodo_kernel_call(0x0016FFD4, 0x000FB443, {g_eax});
    }
    vavodo_locals_release(mark);
    g_eax = code;
    vavodo_ret(8);
}

// (root, find record): a save search handle at the first save under the
// root, or -1 with the last error set (18 when there is none). Pops 8.
void sub_000FB50F() {
    const uint32_t root = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t root_length = length_of(root);
    if (!fits(0, root_length, kPathBytes) || uint64_t{root_length} + length_of(XAPI_SAVE_PATTERN) + 1 > kPathBytes) {
        vavodo_call_args(sub_000F9FF9, 0x000FB510, {kNameTooLong});
        g_eax = 0xFFFFFFFF;
        vavodo_ret(8);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t path = vavodo_locals(kPathBytes, 4);
    copy_text(path, root);
    append_text(path, XAPI_SAVE_PATTERN);
    auto leave = [&](uint32_t result) {
        vavodo_locals_release(mark);
        g_eax = result;
        vavodo_ret(8);
    };
    vavodo_call_args(sub_000FAC27, 0x000FB511, {path, record});
    const uint32_t search = g_eax;
    if (search == 0xFFFFFFFF) return leave(0xFFFFFFFF);
    for (;;) {
        vavodo_call_args(sub_000FAFFE, 0x000FB512, {record, root, root_length});
        if (g_eax != 0) break;
        vavodo_call_args(sub_000FAD34, 0x000FB513, {search, record});
        if (g_eax == 0) {
            vavodo_call_args(sub_000F9C1D, 0x000FB514, {search});
            vavodo_call_args(sub_000F9FF9, 0x000FB515, {18});
            return leave(0xFFFFFFFF);
        }
    }
    vavodo_call_args(sub_000FCCD2, 0x000FB516, {process_heap(), 0, kContextBytes});
    const uint32_t context = g_eax;
    if (context == 0) {
        vavodo_call_args(sub_000F9C1D, 0x000FB517, {search});
        vavodo_call_args(sub_000F9FF9, 0x000FB518, {8});
        return leave(0xFFFFFFFF);
    }
    wr32(context, kSearchTag);
    wr32(context + kContextHandle, search);
    wr32(context + kContextRootLength, root_length);
    vavodo_call_args(sub_000FA74C, 0x000FB519, {context + kContextRoot, root, kPathBytes});
    leave(context);
}

// (save search handle, find record): 1 at the next save, 0 when the search
// ends (the directory search's last error). Pops 8.
void sub_000FB616() {
    const uint32_t context = vavodo_arg(0), record = vavodo_arg(1);
    for (;;) {
        vavodo_call_args(sub_000FAD34, 0x000FB617, {rd32(context + kContextHandle), record});
        if (g_eax == 0) break;
        vavodo_call_args(sub_000FAFFE, 0x000FB618, {record, context + kContextRoot, rd32(context + kContextRootLength)});
        if (g_eax != 0) {
            g_eax = 1;
            break;
        }
    }
    vavodo_ret(8);
}

// (search handle): 1 or the close's result; 0 for a block with an unknown
// tag, which stays allocated. Pops 4.
void sub_000FB65D() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t tag = rd32(block);
    uint32_t handle_at = 0;
    switch (tag) {
    case 0x434F4E54:
    case kSearchTag: handle_at = 4; break;
    case 0xBE4BEA00: handle_at = 12; break;
    case 0x4E49434B: break;
    default:
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t handle = handle_at ? rd32(block + handle_at) : 0;
    vavodo_call_args(sub_000FD489, 0x000FB65E, {process_heap(), 0, block});
    if (handle_at) {
        vavodo_call_args(sub_000F9C1D, 0x000FB65F, {handle});
    } else {
        g_eax = 1;
    }
    vavodo_ret(4);
}
