// Storage drives (a letter, its root path and an open saved-game
// enumeration), the save drives that keep block counts as display texts,
// the memory-unit slots, the cluster-rounded size of a save, and the console
// language with its thousands separator and number texts.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// StorageDrive (12 bytes) and SaveDrive (104 bytes).
const uint32_t kDriveVtable = 0x184134, kSaveDriveVtable = 0x17D6E4;
const uint32_t kFindHandle = 4, kRoot = 8, kUsedFraction = 12, kTotalText = 16, kFreeText = 24, kFlag = 36;
const uint32_t kNone = 0xFFFFFFFF;
// MemoryUnitSlot (16 bytes).
const uint32_t kSlotVtable = 0x184118, kPort = 4, kSlot = 8, kMounted = 12;

// Game data: the path template's address, the cached console language, the
// per-language text for counts above 50000, the separator case table and the
// 2^32 that makes a negative integer conversion unsigned.
const uint32_t kPathTemplate = 0x1D7FE4, kLanguage = 0x1D7FE0, kBigCountTexts = 0x17DEB4, kSeparatorCases = 0xF0590,
               kTwoToThe32 = 0x170628;
const uint32_t kLanguageSlot = 0x170098;
const uint32_t kBlockBytes = 0x4000, kBigCount = 50000;

uint8_t letter_of(uint32_t drive) {
    return rd8(drive + kRoot);
}

// The root path from the template (exactly four bytes), then the letter.
void make_root(uint32_t drive, uint8_t letter) {
    wr32(drive + kRoot, rd32(rd32(kPathTemplate)));
    wr8(drive + kRoot, letter);
}

void construct_drive(uint32_t drive, uint8_t letter) {
    wr32(drive, kDriveVtable);
    wr32(drive + kFindHandle, kNone);
    make_root(drive, letter);
}

// Closes an open enumeration; the close result, or -1 when none was open.
uint32_t close_enumeration(uint32_t drive, uint32_t return_address) {
    const uint32_t handle = rd32(drive + kFindHandle);
    if (handle == kNone) return kNone;
    vavodo_call_args(sub_000FB65D, return_address, {handle});
    wr32(drive + kFindHandle, kNone);
    return g_eax;
}

// The cached console language: the setting read through the kernel import
// the first time (0 when the query's status is negative), then 1 for 0,
// negative or above 6.
uint32_t language(uint32_t return_address) {
    int32_t value = static_cast<int32_t>(rd32(kLanguage));
    if (value == -1) {
        const uint32_t mark = g_esp;
        const uint32_t type = vavodo_locals(8, 4), setting = type + 4;
        wr32(setting, 0);
        const uint32_t after = g_esp;
        for (uint32_t a : {0u, 4u, setting, type, 7u}) vavodo_push32(a);
        vavodo_icall(rd32(kLanguageSlot), return_address);
        g_esp = after;
        value = static_cast<int32_t>(g_eax) < 0 ? 0 : static_cast<int32_t>(rd32(setting));
        vavodo_locals_release(mark);
        if (value <= 0 || value > 6) value = 1;
        wr32(kLanguage, static_cast<uint32_t>(value));
    }
    return static_cast<uint32_t>(value);
}

// The cluster size of the drive's volume (0 when the query fails).
uint32_t cluster_size(uint32_t drive, uint32_t return_address) {
    vavodo_call_args(sub_000FA524, return_address, {drive + kRoot});
    return g_eax;
}

// Disk space into three 64-bit words; false for no letter or a failed query.
bool disk_space(uint32_t drive, uint64_t* total, uint64_t* used, uint64_t* free, uint32_t return_address) {
    if (!letter_of(drive)) return false;
    const uint32_t mark = g_esp;
    const uint32_t for_caller = vavodo_locals(24, 4), all = for_caller + 8, all_free = for_caller + 16;
    vavodo_call_args(sub_000FA0A3, return_address, {drive + kRoot, for_caller, all, all_free});
    const bool ok = g_eax != 0;
    if (ok) {
        *total = rd64(all);
        *free = rd64(for_caller);
        *used = *total - *free;
    }
    vavodo_locals_release(mark);
    return ok;
}

// A block count as display text: the language's text above 50000, else the
// number with separators.
void count_text(uint32_t text, uint32_t blocks, uint32_t lang, uint32_t first_return_address) {
    if (blocks > kBigCount) {
        vavodo_call_args(sub_000FA70E, first_return_address, {text, rd32(kBigCountTexts + 4 * lang)});
    } else {
        vavodo_call_cdecl(sub_000F05A0, first_return_address + 1, {blocks, text});
    }
}

// fild of a 32-bit word, plus 2^32 from the image when its top bit is set.
double unsigned_to_double(uint32_t v) {
    double d = static_cast<double>(static_cast<int32_t>(v));
    if (static_cast<int32_t>(v) < 0) d += static_cast<double>(rdf(kTwoToThe32));
    return d;
}

}  // namespace

// StorageDrive constructor (letter): eax this; pops 4.
void sub_000F0C60() {
    const uint32_t drive = g_ecx;
    construct_drive(drive, static_cast<uint8_t>(vavodo_arg(0)));
    g_eax = drive;
    vavodo_ret(4);
}

// A StorageDrive for 'U' in place (object; the caller removes it): eax the
// object, ecx 0.
void sub_000F0DA0() {
    const uint32_t drive = vavodo_arg(0);
    construct_drive(drive, 'U');
    g_eax = drive;
    g_ecx = 0;
    vavodo_ret();
}

// StorageDrive destructor body: eax the close result or -1.
void sub_000F0D80() {
    const uint32_t drive = g_ecx;
    wr32(drive, kDriveVtable);
    g_eax = close_enumeration(drive, 0x000F0D81);
    vavodo_ret();
}

// The same body's second entry, whose code runs into it.
void sub_000EF600() {
    vavodo_call(sub_000F0D80, 0x000EF601);
    vavodo_ret();
}

// Deleting destructors (flags): the body, then operator delete for bit 0;
// eax this; pops 4. The SaveDrive adds nothing to destroy.
static void deleting_drive(uint32_t start) {
    const uint32_t drive = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_000F0D80, start + 1);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, start + 2, {drive});
    g_eax = drive;
    vavodo_ret(4);
}
void sub_000F0E60() {
    deleting_drive(0x000F0E60);
}
void sub_000EFD50() {
    deleting_drive(0x000EFD50);
}

// SaveDrive constructor (letter, flag): the base, the flag, its own vtable,
// fraction 0 and the spare words cleared, then a refresh; eax this; pops 8.
void sub_000EFCE0() {
    const uint32_t drive = g_ecx, letter = vavodo_arg(0), flag = vavodo_arg(1);
    vavodo_call_args(sub_000F0C60, 0x000EFCE1, {letter});
    wr8(drive + kFlag, static_cast<uint8_t>(flag));
    wr32(drive, kSaveDriveVtable);
    wrf(drive + kUsedFraction, 0.0f);
    for (uint32_t off : {32u, 40u, 44u, 48u, 52u}) wr32(drive + off, 0);
    g_ecx = drive;
    vavodo_call(sub_000EF620, 0x000EFCE2);
    g_eax = drive;
    vavodo_ret(8);
}

// SaveDrive default constructor: (0, 0).
void sub_000F0170() {
    vavodo_call_args(sub_000EFCE0, 0x000F0171, {0, 0});
    vavodo_ret();
}

// Drive letter: al.
void sub_000F0CA0() {
    vavodo_set_al(letter_of(g_ecx));
    vavodo_ret();
}

// Has a drive: eax 1 or 0, dl the letter.
void sub_000F0CB0() {
    const uint8_t letter = letter_of(g_ecx);
    g_eax = letter ? 1 : 0;
    g_edx = (g_edx & 0xFFFFFF00u) | letter;
    vavodo_ret();
}

// Disk space (total, used, free: 64-bit words): eax 1, or 0 with nothing
// written; pops 12.
void sub_000F0CC0() {
    const uint32_t drive = g_ecx, total_out = vavodo_arg(0), used_out = vavodo_arg(1), free_out = vavodo_arg(2);
    uint64_t total = 0, used = 0, free = 0;
    const bool ok = disk_space(drive, &total, &used, &free, 0x000F0CC1);
    if (ok) {
        wr64(total_out, total);
        wr64(used_out, used);
        wr64(free_out, free);
    }
    g_eax = ok ? 1 : 0;
    vavodo_ret(12);
}

// Round a byte count up to whole clusters: eax the rounded count, edx the
// remainder of (count + cluster - 1). The cluster query answers 0 when it
// fails, where the guest divides by zero: the count comes back unchanged
// with edx 0, as for a cluster of one byte.
void sub_000F0D40() {
    const uint32_t drive = g_ecx, count = vavodo_arg(0);
    const uint32_t cluster = cluster_size(drive, 0x000F0D41);
    if (cluster == 0) {
        VAVODO_LOG_ONCE("[SAVE] cluster size unknown for drive %c; sizes not rounded\n", letter_of(drive));
        g_eax = count;
        g_edx = 0;
    } else {
        const uint32_t sum = count + cluster - 1;
        g_eax = sum / cluster * cluster;
        g_edx = sum % cluster;
    }
    vavodo_ret(4);
}

// Two clusters.
void sub_000F0D30() {
    g_eax = 2 * cluster_size(g_ecx, 0x000F0D31);
    vavodo_ret();
}

// Set the letter (letter): an open enumeration closed first; al the letter;
// pops 4.
void sub_000F0DE0() {
    const uint32_t drive = g_ecx;
    const uint8_t letter = static_cast<uint8_t>(vavodo_arg(0));
    close_enumeration(drive, 0x000F0DE1);
    wr8(drive + kRoot, letter);
    g_eax = letter;
    vavodo_ret(4);
}

// Enumeration start (find record): eax 1 when a first saved game was found;
// pops 4.
void sub_000F0E10() {
    const uint32_t drive = g_ecx, find = vavodo_arg(0);
    close_enumeration(drive, 0x000F0E11);
    uint32_t found = 0;
    if (letter_of(drive)) {
        vavodo_call_args(sub_000FB50F, 0x000F0E12, {drive + kRoot, find});
        wr32(drive + kFindHandle, g_eax);
        found = g_eax != kNone ? 1 : 0;
    }
    g_eax = found;
    vavodo_ret(4);
}

// Next saved game (find record): the library's answer; pops 4.
void sub_000F0D60() {
    const uint32_t drive = g_ecx, find = vavodo_arg(0);
    vavodo_call_args(sub_000FB616, 0x000F0D61, {rd32(drive + kFindHandle), find});
    vavodo_ret(4);
}

// SaveDrive refresh: both texts emptied, then blocks, texts and the used
// fraction from the disk space; eax 0 when the query fails.
void sub_000EF620() {
    const uint32_t drive = g_ecx;
    wr8(drive + kTotalText, 0);
    wr8(drive + kFreeText, 0);
    uint64_t total = 0, used = 0, free = 0;
    if (!disk_space(drive, &total, &used, &free, 0x000EF621)) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t total_blocks = static_cast<uint32_t>(total / kBlockBytes);
    const uint32_t used_blocks = static_cast<uint32_t>(used / kBlockBytes);
    const uint32_t free_blocks = total_blocks - used_blocks;
    const uint32_t lang = language(0x000EF622);
    count_text(drive + kTotalText, total_blocks, lang, 0x000EF623);
    count_text(drive + kFreeText, free_blocks, lang, 0x000EF625);
    uint32_t numerator = used_blocks, denominator = total_blocks;
    if (total_blocks > kBigCount) {
        numerator = free_blocks <= kBigCount ? kBigCount - free_blocks : 0;
        denominator = kBigCount;
    }
    const float n = vavodo_f32(unsigned_to_double(numerator));
    const float d = vavodo_f32(static_cast<double>(static_cast<int32_t>(denominator)));
    wrf(drive + kUsedFraction, vavodo_f32(static_cast<double>(n) / static_cast<double>(d)));
    g_eax = 1;
    vavodo_ret();
}

// MemoryUnitSlot constructor (port, slot): eax this, ecx port, edx slot;
// pops 8.
void sub_000F0620() {
    const uint32_t unit = g_ecx, port = vavodo_arg(0), slot = vavodo_arg(1);
    wr32(unit, kSlotVtable);
    wr32(unit + kPort, port);
    wr32(unit + kSlot, slot);
    wr8(unit + kMounted, 0);
    g_eax = unit;
    g_ecx = port;
    g_edx = slot;
    vavodo_ret(8);
}

// MemoryUnitSlot default constructor: (-1, -1).
void sub_000EF610() {
    vavodo_call_args(sub_000F0620, 0x000EF611, {kNone, kNone});
    vavodo_ret();
}

// MemoryUnitSlot destructor body: an assigned, mounted unit is unmounted.
void sub_000F0660() {
    const uint32_t unit = g_ecx;
    wr32(unit, kSlotVtable);
    const uint32_t port = rd32(unit + kPort), slot = rd32(unit + kSlot);
    if (port != kNone && slot != kNone && rd8(unit + kMounted)) {
        vavodo_call_args(sub_00169C14, 0x000F0661, {port, slot});
        wr8(unit + kMounted, 0);
    }
    vavodo_ret();
}

// MemoryUnitSlot deleting destructor (flags): eax this; pops 4. Entry
// 0x000F06C3 is the free: esi this, [esp] this as delete's argument, then
// the saved esi, the return address and the flags.
static void body_000F0690(int at) {
    switch (at) {
    case 0: break;
    case 1: goto free_it;
    }
    vavodo_push32(g_esi);
    g_esi = g_ecx;
    vavodo_call(sub_000F0660, 0x000F0691);
    if (!(rd32(g_esp + 8) & 1)) goto done;
    vavodo_push32(g_esi);
free_it:
    vavodo_call(sub_000FFDE6, 0x000F0692);
    g_esp += 4;
done:
    g_eax = g_esi;
    g_esi = vavodo_pop32();
    vavodo_ret(4);
}
void sub_000F0690() {
    body_000F0690(0);
}
void sub_000F06C3() {
    body_000F0690(1);
}

// Assigned test: eax 1 when port and slot are set, edx the port.
void sub_000F0640() {
    const uint32_t unit = g_ecx;
    const uint32_t port = rd32(unit + kPort);
    g_eax = port != kNone && rd32(unit + kSlot) != kNone ? 1 : 0;
    g_edx = port;
    vavodo_ret();
}

// Block size.
void sub_000F0C90() {
    g_eax = kBlockBytes;
    vavodo_ret();
}

// Bytes a save of n data bytes takes on drive U (the caller removes n): the
// file with its 24-byte header and 4096 bytes rounded to clusters, plus two
// clusters, through a local 'U' drive.
void sub_000EF790() {
    const uint32_t n = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t drive = vavodo_locals(12, 4);
    vavodo_call_cdecl(sub_000F0DA0, 0x000EF791, {drive});
    g_ecx = drive;
    vavodo_call_args(sub_000F0D40, 0x000EF792, {n + 24});
    uint32_t bytes = g_eax;
    g_ecx = drive;
    vavodo_call_args(sub_000F0D40, 0x000EF793, {4096});
    bytes += g_eax;
    g_ecx = drive;
    vavodo_call(sub_000F0D30, 0x000EF794);
    bytes += g_eax;
    g_ecx = drive;
    vavodo_call(sub_000F0D80, 0x000EF795);
    vavodo_locals_release(mark);
    g_eax = bytes;
    vavodo_ret();
}

// Console language: 1 to 6.
void sub_000F0520() {
    g_eax = language(0x000F0521);
    vavodo_ret();
}

// Thousands separator of the console language: ',' for 1 and 2; 3 to 6
// through the routine's case table (' ' or '.').
void sub_000F0550() {
    const uint32_t lang = language(0x000F0551);
    uint8_t separator = ',';
    if (lang >= 3 && lang <= 6) {
        const uint32_t target = rd32(kSeparatorCases + 4 * (lang - 3));
        switch (target) {
        case 0x000F0587: separator = ' '; break;
        case 0x000F058A: separator = '.'; break;
        default: vavodo_ijump(target); return;
        }
    }
    vavodo_set_al(separator);
    vavodo_ret();
}

// Decimal text with thousands separators (value, buffer; the caller removes
// them): the digits, then widened in place from the right.
void sub_000F05A0() {
    const uint32_t value = vavodo_arg(0), buffer = vavodo_arg(1);
    vavodo_call_cdecl(crt_itoa, 0x000F05A1, {value, buffer, 10});
    vavodo_call_args(sub_000FA80B, 0x000F05A2, {buffer});
    const uint32_t length = g_eax;
    const uint32_t separators = length ? (length - 1) / 3 : 0;
    if (separators > 0) {
        vavodo_call(sub_000F0550, 0x000F05A3);
        const uint8_t separator = static_cast<uint8_t>(g_eax);
        int32_t from = static_cast<int32_t>(length) - 1;
        uint32_t to = length + separators;
        wr8(buffer + to, 0);
        uint32_t left = separators, group = 0;
        while (from >= 0) {
            wr8(buffer + --to, rd8(buffer + static_cast<uint32_t>(from--)));
            if (++group == 3 && left > 0) {
                wr8(buffer + --to, separator);
                left--;
                group = 0;
            }
        }
    }
    vavodo_ret();
}
