// Saved-game entries (name, directory, picture reference, last-write time),
// the manager's list of a drive's saved games sorted newest first, the
// choice of the current entry, the count of a drive's saved games and the
// reset with which the save screens open.
#include "guest/core/save_manager.h"
#include "guest/crt/crt.h"

namespace {

const uint32_t kNone = 0xFFFFFFFF;
const uint32_t kMessageTexts = 0x17DB34;
const uint32_t kListed = 10;

uint32_t entry_at(uint32_t loader, uint32_t index) {
    return loader + kLoaderEntries + kEntryBytes * index;
}

uint32_t current_drive(uint32_t loader) {
    return loader + kLoaderDrives + 104 * rd32(loader + kLoaderDriveIndex);
}

// One entry's last-write time through its method (cached once found).
uint64_t write_time(uint32_t entry, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(8, 4);
    on(entry, sub_000F0810, return_address, {out});
    const uint64_t t = rd64(out);
    vavodo_locals_release(mark);
    return t;
}

}  // namespace

// Entry constructor: eax this, ecx 0.
void sub_000F0980() {
    const uint32_t entry = g_ecx;
    wr32(entry + kEntryImage, 0);
    wr16(entry + kEntryName, 0);
    wr8(entry + kEntryDirectory, 0);
    wr64(entry + kEntryWriteTime, 0);
    wr32(entry + kEntryMark, kNone);
    wr32(entry + kEntryWritten, 1);
    g_eax = entry;
    g_ecx = 0;
    vavodo_ret();
}

// Entry destructor: the picture's reference released; eax the release
// result, or 0.
void sub_000F0770() {
    const uint32_t entry = g_ecx;
    const uint32_t image = rd32(entry + kEntryImage);
    uint32_t result = 0;
    if (image) {
        vavodo_call_args(sub_00119030, 0x000F0771, {image});
        result = g_eax;
        wr32(entry + kEntryImage, 0);
    }
    g_eax = result;
    vavodo_ret();
}

// Assignment (source): texts, marks and time copied, this entry's picture
// released and the source's referenced; eax this; pops 4.
void sub_000F06E0() {
    const uint32_t entry = g_ecx, source = vavodo_arg(0);
    vavodo_call_args(sub_000FA88E, 0x000F06E1, {entry + kEntryName, source + kEntryName});
    vavodo_call_args(sub_000FA70E, 0x000F06E2, {entry + kEntryDirectory, source + kEntryDirectory});
    wr32(entry + kEntryMark, rd32(source + kEntryMark));
    wr32(entry + kEntryWritten, rd32(source + kEntryWritten));
    wr64(entry + kEntryWriteTime, rd64(source + kEntryWriteTime));
    const uint32_t old = rd32(entry + kEntryImage);
    if (old) {
        vavodo_call_args(sub_00119030, 0x000F06E3, {old});
        wr32(entry + kEntryImage, 0);
    }
    const uint32_t image = rd32(source + kEntryImage);
    if (image) {
        wr32(entry + kEntryImage, image);
        vavodo_call_args(sub_00118FF0, 0x000F06E4, {image});
    }
    g_eax = entry;
    vavodo_ret(4);
}

// Fill from a find record (record): an earlier picture is not released
// (callers fill fresh entries); eax this; pops 4.
void sub_000F0790() {
    const uint32_t entry = g_ecx, find = vavodo_arg(0);
    wr32(entry + kEntryMark, kNone);
    wr32(entry + kEntryImage, 0);
    wr32(entry + kEntryWritten, 1);
    wr64(entry + kEntryWriteTime, rd64(find + kFindWriteTime));
    vavodo_call_args(sub_000FA8C6, 0x000F0791, {entry + kEntryName, find + kFindName, 128});
    vavodo_call_args(sub_000FA74C, 0x000F0792, {entry + kEntryDirectory, find + kFindDirectory, 260});
    g_eax = entry;
    vavodo_ret(4);
}

// Is empty: eax 1 when the name is.
void sub_000F0800() {
    g_eax = rd16(g_ecx + kEntryName) == 0 ? 1 : 0;
    vavodo_ret();
}

// Last-write time into a 64-bit word (pointer); pops 4. A named entry with
// no time yet searches its directory (the separator dropped) and keeps what
// it finds. The guest stores an unwritten stack value for an entry without
// a name; here it is the entry's own time (0 for such entries).
void sub_000F0810() {
    const uint32_t entry = g_ecx, out = vavodo_arg(0);
    if (rd16(entry + kEntryName) != 0 && rd64(entry + kEntryWriteTime) == 0) {
        const uint32_t mark = g_esp;
        const uint32_t path = vavodo_locals(260 + kFindBytes, 4), find = path + 260;
        vavodo_call_args(sub_000FA80B, 0x000F0811, {entry + kEntryDirectory});
        vavodo_call_args(sub_000FA74C, 0x000F0812, {path, entry + kEntryDirectory, g_eax});
        vavodo_call_args(sub_000FAC27, 0x000F0813, {path, find});
        const uint32_t handle = g_eax;
        if (handle != kNone) {
            wr64(entry + kEntryWriteTime, rd64(find + 20));
            vavodo_call_args(sub_000F9C1D, 0x000F0814, {handle});
        }
        vavodo_locals_release(mark);
    }
    wr64(out, rd64(entry + kEntryWriteTime));
    vavodo_ret(4);
}

// The stored last-write time: edx:eax (no search).
void sub_000F08C0() {
    vavodo_set_eax_edx(rd64(g_ecx + kEntryWriteTime));
    vavodo_ret();
}

// Name and directory.
void sub_000F08E0() {
    g_eax = g_ecx + kEntryName;
    vavodo_ret();
}
void sub_000F08F0() {
    g_eax = g_ecx + kEntryDirectory;
    vavodo_ret();
}

// Sort comparison (a, b; the caller removes them): newest first, the high
// words deciding before the low ones; eax -1, 0 or 1.
void sub_000EF940() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const uint64_t ta = write_time(a, 0x000EF941), tb = write_time(b, 0x000EF942);
    int32_t r = 0;
    if (static_cast<uint32_t>(ta >> 32) != static_cast<uint32_t>(tb >> 32)) {
        r = static_cast<uint32_t>(ta >> 32) > static_cast<uint32_t>(tb >> 32) ? -1 : 1;
    } else {
        const uint32_t la = static_cast<uint32_t>(write_time(a, 0x000EF943));
        const uint32_t lb = static_cast<uint32_t>(write_time(b, 0x000EF944));
        if (la != lb) r = la > lb ? -1 : 1;
    }
    g_eax = static_cast<uint32_t>(r);
    vavodo_ret();
}

// List the current drive: every entry emptied, the saved games enumerated
// into the list (at most 4096), sorted newest first; eax min(count, 10).
void sub_000EF9A0() {
    const uint32_t loader = g_ecx;
    wr32(loader + kLoaderSelected, 0);
    wr32(loader + 0x218674, 0);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(kEntryBytes + kFindBytes + kStopwatchBytes, 8);
    const uint32_t find = local + kEntryBytes, watch = find + kFindBytes;
    for (uint32_t i = 0; i < kEntryCount; i++) {
        on(local, sub_000F0980, 0x000EF9A1);
        on(entry_at(loader, i), sub_000F06E0, 0x000EF9A2, {local});
        on(local, sub_000F0770, 0x000EF9A3);
    }
    on(watch, sub_000F0C00, 0x000EF9A4, {1});
    const uint32_t drive = current_drive(loader);
    uint32_t count = 0;
    on(drive, sub_000F0E10, 0x000EF9A5, {find});
    if (g_eax) {
        on(local, sub_000F0980, 0x000EF9A6);
        on(local, sub_000F0790, 0x000EF9A7, {find});
        on(entry_at(loader, 0), sub_000F06E0, 0x000EF9A8, {local});
        on(local, sub_000F0770, 0x000EF9A9);
        count = 1;
        for (;;) {
            vavodo_call_args(sub_000FB616, 0x000EF9AA, {rd32(drive + 4), find});
            if (!g_eax || count >= kEntryCount) break;
            on(local, sub_000F0980, 0x000EF9AB);
            on(local, sub_000F0790, 0x000EF9AC, {find});
            on(entry_at(loader, count), sub_000F06E0, 0x000EF9AD, {local});
            on(local, sub_000F0770, 0x000EF9AE);
            count++;
            on(watch, sub_000F0BA0, 0x000EF9AF);
            vavodo_fpop();
        }
    }
    vavodo_call_cdecl(crt_qsort, 0x000EF9B0, {entry_at(loader, 0), count, kEntryBytes, 0x000EF940});
    vavodo_locals_release(mark);
    g_eax = count < kListed ? count : kListed;
    vavodo_ret();
}

// First saved game of the current drive into current: eax 1 when found.
void sub_000EFB50() {
    const uint32_t loader = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(kEntryBytes + kFindBytes + kStopwatchBytes, 8);
    const uint32_t find = local + kEntryBytes, watch = find + kFindBytes;
    on(watch, sub_000F0C00, 0x000EFB51, {1});
    on(local, sub_000F0980, 0x000EFB52);
    on(current_drive(loader), sub_000F0E10, 0x000EFB53, {find});
    uint32_t found = 0;
    if (g_eax) {
        on(local, sub_000F0790, 0x000EFB54, {find});
        on(loader + kLoaderCurrent, sub_000F06E0, 0x000EFB55, {local});
        found = 1;
    }
    on(local, sub_000F0770, 0x000EFB56);
    vavodo_locals_release(mark);
    g_eax = found;
    vavodo_ret();
}

// Choose entry i (index); pops 4. The guest copies from outside the list
// for an index past it and references whatever word lies at +520 there;
// such an index is ignored here.
void sub_000EFC10() {
    const uint32_t loader = g_ecx, index = vavodo_arg(0);
    if (index >= kEntryCount) {
        VAVODO_LOG_ONCE("[SAVE] saved-game index %u outside the list ignored\n", index);
        vavodo_ret(4);
        return;
    }
    on(loader + kLoaderCurrent, sub_000F06E0, 0x000EFC11, {entry_at(loader, index)});
    wr32(loader + kLoaderSelected, index);
    vavodo_ret(4);
}

// Count a drive's saved games (ecx the drive): through a local drive with
// the same letter; eax the count.
void sub_000F0EA0() {
    const uint32_t drive = g_ecx;
    const uint8_t letter = rd8(drive + 8);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(12 + kFindBytes, 4), find = local + 12;
    on(local, sub_000F0C60, 0x000F0EA1, {letter});
    uint32_t count = 0;
    if (letter) {
        vavodo_call_args(sub_000FB50F, 0x000F0EA2, {local + 8, find});
        const uint32_t handle = g_eax;
        if (handle != kNone) {
            count = 1;
            for (;;) {
                vavodo_call_args(sub_000FB616, 0x000F0EA3, {handle, find});
                if (!g_eax) break;
                count++;
            }
            vavodo_call_args(sub_000FB65D, 0x000F0EA4, {handle});
        }
    }
    on(local, sub_000F0D80, 0x000F0EA5);
    vavodo_locals_release(mark);
    g_eax = count;
    vavodo_ret();
}

// Reset and list drive U (list mode): drive 0 becomes U and is refreshed,
// the scalars and the message reset; then the slot test, the language's
// message for an empty drive in list mode 1, or the list; pops 4.
void sub_000EFD70() {
    const uint32_t loader = g_ecx, mode = vavodo_arg(0);
    const uint32_t drive = loader + kLoaderDrives;
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(12, 4);
    vavodo_call_cdecl(sub_000F0DA0, 0x000EFD71, {local});
    on(local, sub_000F0CA0, 0x000EFD72);
    on(drive, sub_000F0DE0, 0x000EFD73, {g_eax & 0xFF});
    wr8(drive + 36, 0);
    on(drive, sub_000EF620, 0x000EFD74);
    wr32(drive + 32, 0);
    on(local, sub_000F0D80, 0x000EFD75);
    vavodo_locals_release(mark);
    wr32(drive + 40, rd32(loader + 0x218808));
    wr32(drive + 48, rd32(loader + 0x218808));
    wr32(drive + 44, 0);
    wr32(drive + 52, rd32(loader + 0x218814));
    wr32(loader + kLoaderListMode, mode);
    wr32(loader + kLoaderDriveIndex, 0);
    wr32(loader + 0x21866C, 1);
    wr32(loader + kLoaderSelected, 0);
    wr32(loader + 0x218674, 0);
    wr8(loader + kLoaderReplace, 0);
    on(loader + kLoaderStopwatchA, sub_000F0B50, 0x000EFD76);
    wr32(loader + 0x2186A0, rd32(kLoaderResetWord));
    on(loader + kLoaderMessageWatch, sub_000F0B50, 0x000EFD77);
    wr32(loader + kLoaderMessageMin, 0);
    wr16(loader + kLoaderMessageText, 0);
    wr32(loader + 0x2187CC, 1);
    wr32(loader + kLoaderMessageKind, 0);
    on(loader, sub_000EF8C0, 0x000EFD78);
    if (!g_eax) {
        bool empty = false;
        if (mode == 1) {
            on(drive, sub_000F0EA0, 0x000EFD79);
            empty = g_eax == 0;
        }
        if (empty) {
            const uint32_t text = rd32(kMessageTexts + 4 * rd32(loader + kLoaderLanguage));
            on(loader, sub_000EF860, 0x000EFD7A, {text, 0, 0});
        } else {
            on(loader, sub_000EF9A0, 0x000EFD7B);
        }
    }
    wr32(loader + 36, 0);
    vavodo_ret(4);
}
