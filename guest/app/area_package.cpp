// Area packages: the area set-up, its load buffer, the package file read
// with its directory, the base name, and the whole load by load type.
// Caller-cleaned. A package file is outside input: a directory outside the
// bytes read or over the area's capacity stays empty, and names that do not
// fit the area's 32-byte fields, unknown load types, a type-0 load without
// a hero and files of 2 GB or more are refused.
#include "guest/app/package_area.h"
#include "runtime/vavodo.h"

using app::PackageArea;
using app::TextTable;

namespace {

const uint32_t kStartupLoaded = 0x4ACD34;  // byte: 1 after a start-up set-up
const uint32_t kFileFormat = 0x17BC1C;     // the package file name of types 1 to 3
const uint32_t kHeroFormats = 0x0D3DBC;    // word hero-1: the case of the hero's format
const uint32_t kNoHeroLine = 0x17BC24, kLoadingLine = 0x17BBFC, kEntriesLine = 0x17BBCC, kSizeLine = 0x17BBA0;
const uint32_t kAlignment = 4096, kPackageTag = 9;

struct LoadType {
    uint32_t area, capacity, buffer;  // buffer 0: the pool's free bytes less 8 KB
};
const LoadType kTypes[4] = {
    {PackageArea::kShared, 1536, 0}, {PackageArea::kStartup, 64, 870400},
    {PackageArea::kSecond, 128, 2300000}, {PackageArea::kShared, 1536, 0}};

// Start of the last path component.
uint32_t last_component(uint32_t path) {
    uint32_t start = path;
    for (uint32_t p = path;; p++) {
        const uint8_t c = rd8(p);
        if (c == 0) return start;
        if (c == '\\' || c == '/') start = p + 1;
    }
}

// Whether the directory at offset d with its n entries and their data lies
// inside the `size` bytes read, and n within the area's capacity.
bool directory_fits(uint32_t buffer, uint32_t size, uint32_t d, uint32_t n, int32_t capacity) {
    if (static_cast<int32_t>(n) < 0 || static_cast<int32_t>(n) > capacity) return false;
    const uint64_t end = uint64_t{d} + 4 + uint64_t{TextTable::kEntryBytes} * n;
    if (end > size) return false;
    for (uint32_t i = 0; i < n; i++)
        if (rd32(buffer + d + 4 + TextTable::kEntryBytes * i + TextTable::kOffset) > size) return false;
    return true;
}

// A guest name for a log line, cut to what a line shows.
struct Shown {
    char text[160];
    explicit Shown(uint32_t address) { vavodo_guest_cstr(text, sizeof text, address); }
};

}  // namespace

// eax source path, edi destination: the last path component up to its
// first dot; eax the component's length (extension included).
void sub_000D3860() {
    const uint32_t start = last_component(g_eax), destination = g_edi;
    uint32_t n = 0;
    for (;; n++) {
        const uint8_t c = rd8(start + n);
        wr8(destination + n, c);
        if (c == 0) break;
    }
    for (uint32_t i = 0; i < n; i++)
        if (rd8(destination + i) == '.') {
            wr8(destination + i, 0);
            break;
        }
    g_eax = n;
    vavodo_ret();
}

// ecx area; (capacity, load type): cleared, and a zeroed word table of
// `capacity` words from the pool the type uses.
void sub_000D38E0() {
    const uint32_t area = g_ecx, capacity = vavodo_arg(0), type = vavodo_arg(1);
    for (uint32_t offset = 64; offset <= 92; offset += 4) wr32(area + offset, 0);
    wr8(area + PackageArea::kName, 0);
    wr8(area + PackageArea::kBaseName, 0);
    wr32(area + PackageArea::kCapacity, capacity);
    if (type <= 3) {
        const bool main_pool = type != 1;
        vavodo_call_cdecl(main_pool ? sub_000E6BD0 : sub_000E6D30, main_pool ? 0x000D38E1 : 0x000D38E2,
                          {capacity * 4, kAlignment});
        const uint32_t words = g_eax;
        wr32(area + PackageArea::kWords, words);
        if (words != 0) {
            for (uint32_t i = 0; i < capacity; i++) wr32(words + 4 * i, 0);
        } else {
            VAVODO_LOG_ONCE("[PKG] area 0x%08X: no pool room for its %u-word table\n", area, capacity);
        }
        wr8(area + PackageArea::kFromMainPool, main_pool ? 1 : 0);
    }
    vavodo_ret();
}

// ecx area; (size, load type): eax the load buffer of `size` bytes.
void sub_000D3990_gen() {
    const uint32_t area = g_ecx, size = vavodo_arg(0), type = vavodo_arg(1);
    if (type > 3) {
        wr32(area + PackageArea::kBufferSize, size);
        vavodo_ret();
        return;
    }
    if (type == 1) {
        vavodo_call_cdecl(sub_000E6D30, 0x000D3991, {size, kAlignment});
    } else {
        if (type == 2) vavodo_call(sub_000E6DC0, 0x000D3992);
        vavodo_call_cdecl(sub_000E6BD0, 0x000D3993, {size, kAlignment});
    }
    wr32(area + PackageArea::kBufferSize, size);
    wr32(area + PackageArea::kTable + TextTable::kBuffer, g_eax);
    vavodo_ret();
}

// (path, area, table): al 1 when the file was read into the area's buffer.
// A file without the package tag keeps the directory the set-up left.
void sub_000D3A70() {
    const uint32_t path = vavodo_arg(0), area = vavodo_arg(1), table = vavodo_arg(2);
    vavodo_call_cdecl(sub_000E70D0, 0x000D3A71, {path});
    if (g_eax == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t slot = vavodo_locals(4, 4);
    wr32(slot, g_eax);
    auto close = [&](uint32_t ra) { vavodo_call_cdecl(sub_000E7170, ra, {slot}); };
    auto fail = [&]() {
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret();
    };
    vavodo_call_cdecl(sub_000E70B0, 0x000D3A72, {rd32(slot)});
    const uint32_t size = g_eax, buffer = rd32(area + PackageArea::kTable + TextTable::kBuffer);
    if (static_cast<int32_t>(size) < 0) {
        // The game's signed size test would take such a file for a small one.
        VAVODO_LOG_ONCE("[PKG] package %s: %u bytes is too large\n", Shown(path).text, size);
        close(0x000D3A73);
        fail();
        return;
    }
    if (static_cast<int32_t>(size) > static_cast<int32_t>(rd32(area + PackageArea::kBufferSize))) {
        close(0x000D3A73);
        fail();
        return;
    }
    vavodo_call_cdecl(sub_000E71A0, 0x000D3A74, {rd32(slot), buffer, size});
    if ((g_eax & 0xFF) == 0) {
        close(0x000D3A75);
        fail();
        return;
    }
    close(0x000D3A76);
    vavodo_locals_release(mark);
    if (size > 0 && rd8(buffer) == kPackageTag) {
        const uint32_t d = size >= 8 ? rd32(buffer + 4) : 0xFFFFFFFF;
        const uint32_t n = uint64_t{d} + 4 <= size ? rd32(buffer + d) : 0xFFFFFFFF;
        if (d != 0xFFFFFFFF && uint64_t{d} + 4 <= size &&
            directory_fits(buffer, size, d, n, static_cast<int32_t>(rd32(area + PackageArea::kCapacity)))) {
            wr32(table + TextTable::kCount, n);
            wr32(table + TextTable::kSize, size);
            wr32(table + TextTable::kEntries, buffer + d + 4);
        } else {
            VAVODO_LOG_ONCE("[PKG] package %s: directory outside the file\n", Shown(path).text);
        }
    }
    g_eax = 1;
    vavodo_ret();
}

// (name, load type): al 1 when the package was loaded into the type's area.
void sub_000D3C00_gen() {
    const uint32_t name = vavodo_arg(0), type = vavodo_arg(1);
    const Shown shown(name);
    if (type > 3) {
        VAVODO_LOG_ONCE("[PKG] package %s: load type %u refused\n", shown.text, type);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    if (vavodo_guest_strlen(name, PackageArea::kNameBytes) >= PackageArea::kNameBytes) {
        VAVODO_LOG_ONCE("[PKG] package %s: a name of 32 bytes or more refused\n", shown.text);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const LoadType& t = kTypes[type];
    const uint32_t area = t.area;
    g_ecx = area;
    vavodo_call_cdecl(sub_000D38E0, 0x000D3C01, {t.capacity, type});
    uint32_t buffer_size = t.buffer;
    if (buffer_size == 0) {
        vavodo_call(sub_000E6DB0, 0x000D3C02);
        buffer_size = g_eax - 8192;
    }
    g_ecx = area;
    vavodo_call_cdecl(sub_000D3990, 0x000D3C03, {buffer_size, type});
    if (type == 1) wr8(kStartupLoaded, 1);
    for (uint32_t i = 0;; i++) {
        const uint8_t c = rd8(name + i);
        wr8(area + PackageArea::kName + i, c);
        if (c == 0) break;
    }

    const uint32_t mark = g_esp;
    const uint32_t file = vavodo_locals(128, 4);
    auto refuse = [&]() {
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret();
    };
    uint32_t format = kFileFormat;
    if (type == 0) {
        vavodo_call(sub_000D2310, 0x000D3C04);
        const uint32_t hero = g_eax;
        if (hero < 1 || hero > 4) {
            vavodo_call_cdecl(sub_000E3CA0, 0x000D3C05, {kNoHeroLine, hero});
            VAVODO_LOG_ONCE("[PKG] package %s: no hero (%d) for a hero's package; refused\n", shown.text,
                            static_cast<int32_t>(hero));
            refuse();
            return;
        }
        const uint32_t target = rd32(kHeroFormats + 4 * (hero - 1));
        switch (target) {
        case 0x000D3CD1: format = 0x17BC64; break;
        case 0x000D3CDE: format = 0x17BC5C; break;
        case 0x000D3CE6: format = 0x17BC54; break;
        case 0x000D3CF3: format = 0x17BC4C; break;
        default:
            vavodo_locals_release(mark);
            vavodo_ijump(target);
            return;
        }
    }
    vavodo_call_cdecl(sub_000FF763, 0x000D3C06, {file, format, name});
    if (vavodo_guest_strlen(last_component(file), PackageArea::kNameBytes) >= PackageArea::kNameBytes) {
        VAVODO_LOG_ONCE("[PKG] package %s: file name %s has a base name of 32 bytes or more; refused\n",
                        shown.text, Shown(file).text);
        refuse();
        return;
    }
    vavodo_call_cdecl(sub_000E3CA0, 0x000D3C07, {kLoadingLine, file});
    vavodo_call_cdecl(sub_000D3A70, 0x000D3C08, {file, area, area + PackageArea::kTable});
    if ((g_eax & 0xFF) == 0) {
        vavodo_call_cdecl(sub_000E78D0, 0x000D3C09, {file});
        refuse();
        return;
    }
    const uint32_t saved_edi = g_edi;
    g_eax = file;
    g_edi = area + PackageArea::kBaseName;
    vavodo_call(sub_000D3860, 0x000D3C0A);
    g_edi = saved_edi;
    const uint32_t table = area + PackageArea::kTable;
    if (type == 0 || type == 3)
        vavodo_call_cdecl(sub_000E6C90, 0x000D3C0B, {rd32(table + TextTable::kBuffer) + rd32(table + TextTable::kSize)});
    vavodo_call_cdecl(sub_000E3CA0, 0x000D3C0C, {kEntriesLine, rd32(table + TextTable::kCount), 1536});
    vavodo_call_cdecl(sub_000E3CA0, 0x000D3C0D, {kSizeLine, rd32(table + TextTable::kSize)});
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret();
}
