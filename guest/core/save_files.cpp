// Save files: a 24-byte header (the file's size and a 20-byte signature of
// the data) followed by the data; the signature, the writer, the reader, the
// saved-game creation and deletion of an entry with its picture, and the
// save operation of the manager.
#include "guest/core/save_manager.h"
#include "guest/xapi/xapi_calls.h"

namespace {

const uint32_t kNone = 0xFFFFFFFF;
const uint32_t kHeaderBytes = 24, kSignatureBytes = 20, kPathChars = 260, kNameChars = 128;
// Game data: the save file's name, the picture's name and the text that
// makes a save name distinct.
const uint32_t kSaveFileName = 0x17D6D8, kPictureName = 0x184120, kDistinctText = 0x17D6E8;
const uint32_t kDiskFull = 112;

uint32_t thread_last_error() {
    return rd32(xapi_thread_block() + 4);
}

// Whether `directory` and `name` joined fit a 260-character path with its
// terminator (the directory as its bounded copy keeps it, at most 259).
bool path_fits(uint32_t directory, uint32_t name) {
    uint32_t head = vavodo_guest_strlen(directory, kPathChars);
    if (head > kPathChars - 1) head = kPathChars - 1;
    return head + vavodo_guest_strlen(name, kPathChars) <= kPathChars - 1;
}

// Clears an entry: texts empty, time 0, marks reset, its picture released.
void clear_entry(uint32_t entry, uint32_t return_address) {
    wr16(entry + kEntryName, 0);
    wr8(entry + kEntryDirectory, 0);
    wr64(entry + kEntryWriteTime, 0);
    wr32(entry + kEntryMark, kNone);
    const uint32_t image = rd32(entry + kEntryImage);
    if (image) {
        vavodo_call_args(sub_00119030, return_address, {image});
        wr32(entry + kEntryImage, 0);
    }
    wr32(entry + kEntryWritten, 1);
}

// A drive root "X:\" in four bytes at `root`.
void make_root(uint32_t root, uint8_t letter) {
    wr8(root, letter);
    wr8(root + 1, ':');
    wr8(root + 2, '\\');
    wr8(root + 3, 0);
}

// The read's frame below the saved ebp, fixed here: the GameFile at -4, the
// header at -28, the signature at -48, the 260-byte path at -308; then the
// saved ebx, esi and edi. From the entry's stack pointer the exit removes
// those 12 bytes, the 308 of locals, the saved ebp, the return address and
// the argument: 4 + 328.
const uint32_t kReadLocals = 308;
const uint32_t kReadFile = kReadLocals - 4, kReadHeader = kReadLocals - 28, kReadSignature = kReadLocals - 48,
               kReadPath = 0;

}  // namespace

// Signature of a block (data, size, 20-byte output; the caller removes
// them): al 1 when made.
void sub_000EF820() {
    const uint32_t data = vavodo_arg(0), size = vavodo_arg(1), out = vavodo_arg(2);
    vavodo_call_args(sub_000FABA7, 0x000EF821, {0});
    const uint32_t handle = g_eax;
    if (handle == kNone) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000FAB30, 0x000EF822, {handle, data, size});
    vavodo_call_args(sub_000FAB4A, 0x000EF823, {handle, out});
    vavodo_set_al(1);
    vavodo_ret();
}

// Write the save file (path): 24 zero bytes, the data, then the header with
// the file's size and the data's signature; al 1. A failure after the
// create closes the file and leaves it partly written; pops 4.
void sub_000EFEB0() {
    const uint32_t loader = g_ecx, path = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t file = vavodo_locals(4 + kHeaderBytes, 4), header = file + 4;
    wr32(file, kNone);
    vavodo_fill(header, 0, kHeaderBytes);
    const uint32_t data = rd32(loader + kLoaderSaveData), size = rd32(loader + kLoaderSaveSize);
    bool ok = false;
    on(file, sub_000EF5B0, 0x000EFEB1, {path, 0xC0000000, 0});
    if (g_eax) {
        on(file, sub_000EF500, 0x000EFEB2, {header, kHeaderBytes});
        if (g_eax) {
            on(file, sub_000EF500, 0x000EFEB3, {data, size});
            if (g_eax) {
                vavodo_call_cdecl(sub_000EF820, 0x000EFEB4, {data, size, header + 4});
                if (g_eax & 0xFF) {
                    on(file, sub_000EF4B0, 0x000EFEB5);
                    wr32(header, g_eax);
                    on(file, sub_000EF4C0, 0x000EFEB6, {0});
                    if (g_eax == 0) {
                        on(file, sub_000EF500, 0x000EFEB7, {header, kHeaderBytes});
                        ok = g_eax != 0;
                    }
                }
            }
        }
        on(file, sub_000EF540, 0x000EFEB8);
    }
    vavodo_locals_release(mark);
    g_eax = ok ? 1 : 0;
    vavodo_ret(4);
}

// Read the current entry's save file into save_data (address of a word for
// the bytes read): eax 1 when the header, size and signature agree; pops 4.
// Entry 0x000F000E has the frame built, ecx the manager, and sets edi 0.
// Only failed system calls leave a last error. The guest reads whatever
// size the file announces; a data part larger than the buffer (8192 bytes
// for SaveBuffer, else the save_size in force) is refused here, as is a
// path that does not fit its 260 characters.
static void body_000EFFF0(int at) {
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_EBX;
    f.saves[1] = VAVODO_SAVE_ESI;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = kReadLocals;
    f.align16 = 0;
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&f); goto read;
    }
    vavodo_frame_enter(&f);
read:
    g_edi = 0;
    g_esi = g_ecx;
    {
        const uint32_t loader = g_esi, got = rd32(f.ebp + 8);
        const uint32_t file = f.local(kReadFile), header = f.local(kReadHeader), signature = f.local(kReadSignature),
                       path = f.local(kReadPath);
        const uint32_t data = rd32(loader + kLoaderSaveData);
        const uint32_t capacity = data == kSaveBuffer ? kSaveBufferBytes : rd32(loader + kLoaderSaveSize);
        const uint32_t current = loader + kLoaderCurrent;
        uint32_t result = 0;
        bool opened = false;
        wr32(loader + kLoaderLastError, 0);
        wr32(file, kNone);
        if (!path_fits(current + kEntryDirectory, kSaveFileName)) {
            VAVODO_LOG_ONCE("[SAVE] save file path longer than 259 characters refused\n");
            goto done;
        }
        vavodo_call_args(sub_000FA74C, 0x000EFFF1, {path, current + kEntryDirectory, kPathChars});
        vavodo_call_args(sub_000FA7B1, 0x000EFFF2, {path, kSaveFileName});
        on(file, sub_000EF560, 0x000EFFF3, {path, 0x80000000, 0});
        if (!g_eax) {
            wr32(loader + kLoaderLastError, thread_last_error());
            goto done;
        }
        opened = true;
        on(file, sub_000EF4E0, 0x000EFFF4, {header, kHeaderBytes, got});
        if (!g_eax) {
            wr32(loader + kLoaderLastError, thread_last_error());
            goto done;
        }
        if (rd32(got) < kHeaderBytes) goto done;
        on(file, sub_000EF4B0, 0x000EFFF5);
        if (rd32(header) != g_eax) goto done;
        {
            const uint32_t size = g_eax - kHeaderBytes;
            if (size > capacity) {
                VAVODO_LOG_ONCE("[SAVE] save file data of %u bytes exceeds its %u-byte buffer; refused\n", size,
                                capacity);
                goto done;
            }
            wr32(loader + kLoaderSaveSize, size);
            on(file, sub_000EF4E0, 0x000EFFF6, {data, size, got});
            if (!g_eax) {
                wr32(loader + kLoaderLastError, thread_last_error());
                goto done;
            }
            const uint32_t read = rd32(got);
            if (read != size) goto done;
            vavodo_call_cdecl(sub_000EF820, 0x000EFFF7, {data, read, signature});
            if (!(g_eax & 0xFF)) goto done;
            bool same = true;
            for (uint32_t k = 0; k < kSignatureBytes; k += 4)
                if (rd32(signature + k) != rd32(header + 4 + k)) same = false;
            if (same) result = 1;
        }
    done:
        if (opened) on(file, sub_000EF540, 0x000EFFF8);
        g_eax = result;
    }
    vavodo_frame_leave(&f, 4);
}
void sub_000EFFF0() {
    body_000EFFF0(0);
}
void sub_000F000E() {
    body_000EFFF0(1);
}

// Delete this saved game and clear the entry: eax 1 when the library
// reported success.
void sub_000F0A70() {
    const uint32_t entry = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t root = vavodo_locals(4, 4);
    make_root(root, rd8(entry + kEntryDirectory));
    vavodo_call_args(sub_000FB43F, 0x000F0A71, {root, entry + kEntryName});
    const uint32_t r = g_eax;
    clear_entry(entry, 0x000F0A72);
    vavodo_locals_release(mark);
    g_eax = r == 0 ? 1 : 0;
    vavodo_ret();
}

// Create or open the saved game's directory (letter, wide name,
// disposition): eax 1 with the name kept; pops 12.
void sub_000F09C0() {
    const uint32_t entry = g_ecx, letter = vavodo_arg(0), name = vavodo_arg(1), disposition = vavodo_arg(2);
    clear_entry(entry, 0x000F09C1);
    const uint32_t mark = g_esp;
    const uint32_t root = vavodo_locals(4, 4);
    make_root(root, static_cast<uint8_t>(letter));
    vavodo_call_args(sub_000FB1DC, 0x000F09C2, {root, name, disposition, 0, entry + kEntryDirectory, kPathChars});
    const uint32_t r = g_eax;
    if (r == 0) vavodo_call_args(sub_000FA8C6, 0x000F09C3, {entry + kEntryName, name, kNameChars});
    vavodo_locals_release(mark);
    g_eax = r == 0 ? 1 : 0;
    vavodo_ret(12);
}

// The same, opening always (letter, wide name); pops 8.
void sub_000F0AF0() {
    const uint32_t entry = g_ecx, letter = vavodo_arg(0), name = vavodo_arg(1);
    on(entry, sub_000F09C0, 0x000F0AF1, {letter, name, 4});
    vavodo_ret(8);
}

// Write the picture into the directory (texture): eax 1 when written;
// pops 4. A path that does not fit is not written.
void sub_000F0900() {
    const uint32_t entry = g_ecx, texture = vavodo_arg(0);
    uint32_t written = 0;
    if (rd16(entry + kEntryName) != 0 && texture != 0) {
        if (!path_fits(entry + kEntryDirectory, kPictureName)) {
            VAVODO_LOG_ONCE("[SAVE] picture path longer than 259 characters refused\n");
        } else {
            const uint32_t mark = g_esp;
            const uint32_t path = vavodo_locals(kPathChars, 4);
            vavodo_call_args(sub_000FA70E, 0x000F0901, {path, entry + kEntryDirectory});
            vavodo_call_args(sub_000FA7B1, 0x000F0902, {path, kPictureName});
            vavodo_call_args(sub_000FF38F, 0x000F0903, {texture, path, 1});
            if (static_cast<int32_t>(g_eax) >= 0) {
                wr32(entry + kEntryWritten, 1);
                written = 1;
            }
            vavodo_locals_release(mark);
        }
    }
    g_eax = written;
    vavodo_ret(4);
}

// Save the game under save_name: al 1, current then the new saved game.
// The name is made distinct from current's within its 128-character field
// first (a name that cannot be fails with last_error 0 before anything is
// deleted); a failed save deletes the new saved game.
void sub_000F0180() {
    const uint32_t loader = g_ecx;
    const uint32_t current = loader + kLoaderCurrent, name = loader + kLoaderSaveName;
    const uint32_t drive = loader + kLoaderDrives + 104 * rd32(loader + kLoaderDriveIndex);
    const uint32_t append = vavodo_guest_wstrlen(kDistinctText, kNameChars);
    for (;;) {
        vavodo_call_args(sub_000FA849, 0x000F0181, {current + kEntryName, name});
        if (g_eax != 0) break;
        if (append == 0 || vavodo_guest_wstrlen(name, kNameChars) + append > kNameChars - 1) {
            VAVODO_LOG_ONCE("[SAVE] save name cannot be made distinct within 128 characters\n");
            wr32(loader + kLoaderLastError, 0);
            vavodo_set_al(0);
            vavodo_ret();
            return;
        }
        vavodo_call_args(sub_000FA932, 0x000F0182, {name, kDistinctText});
    }
    on(drive, sub_000F0CA0, 0x000F0183);
    const uint32_t letter = g_eax & 0xFF;
    uint32_t deleted = 0;
    if (rd16(current + kEntryName) != 0) {
        on(current, sub_000F0A70, 0x000F0184);
        deleted = g_eax;
    }
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(kEntryBytes + kPathChars, 4), path = local + kEntryBytes;
    on(local, sub_000F0980, 0x000F0185);
    on(local, sub_000F0AF0, 0x000F0186, {letter, name});
    bool created = g_eax != 0;
    if (!created && rd8(loader + kLoaderReplace) && thread_last_error() == kDiskFull && deleted == 0) {
        on(current, sub_000F0A70, 0x000F0187);
        deleted = g_eax;
        on(local, sub_000F0AF0, 0x000F0188, {letter, name});
        created = g_eax != 0;
    }
    if (!created) {
        wr32(loader + kLoaderLastError, thread_last_error());
        on(drive, sub_000EF620, 0x000F0189);
        on(local, sub_000F0770, 0x000F018A);
        vavodo_locals_release(mark);
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    on(local, sub_000F0900, 0x000F018B, {rd32(loader + kLoaderSaveImage)});
    bool saved = false, fits = path_fits(local + kEntryDirectory, kSaveFileName);
    if (fits) {
        vavodo_call_args(sub_000FA74C, 0x000F018C, {path, local + kEntryDirectory, kPathChars});
        vavodo_call_args(sub_000FA7B1, 0x000F018D, {path, kSaveFileName});
        on(loader, sub_000EFEB0, 0x000F018E, {path});
        saved = (g_eax & 0xFF) != 0;
    } else {
        VAVODO_LOG_ONCE("[SAVE] save file path longer than 259 characters refused\n");
    }
    if (saved) {
        if (rd8(loader + kLoaderReplace) && deleted == 0) on(current, sub_000F0A70, 0x000F018F);
        on(drive, sub_000EF620, 0x000F0190);
        on(current, sub_000F06E0, 0x000F0191, {local});
    } else {
        wr32(loader + kLoaderLastError, fits ? thread_last_error() : 0);
        on(local, sub_000F0A70, 0x000F0192);
        on(drive, sub_000EF620, 0x000F0193);
    }
    on(local, sub_000F0770, 0x000F0194);
    vavodo_locals_release(mark);
    vavodo_set_al(saved ? 1 : 0);
    vavodo_ret();
}
