#include "runtime/d3d_natives.h"

#include <cstdlib>
#include <cstring>

#include "runtime/env.h"
#include "runtime/vavodo.h"

int d3dn_mode = -1;
int d3dn_in;
uint32_t d3dn_makespace_n;
uint32_t d3dn_checked, d3dn_bad, d3dn_skipped;
void (*g_d3dn_body_for_tests)(uint32_t);

namespace {

// Guest words of the library.
constexpr uint32_t kDevicePointer = 0x00124180;
constexpr uint32_t kDevicePut = 0x00124930;  // the device's Put, as the library reads it directly
constexpr uint32_t kDirtyWord = 0x0012418C;
constexpr uint32_t kStreamTable = 0x00124628;
constexpr uint32_t kShadowConstants = 0x00125588;
constexpr uint32_t kAttributeOrder = 0x001D8580;
constexpr uint32_t kLibraryData = 0x00122E00, kLibraryBytes = 18352;  // to 0x001275AF

// Device fields.
enum : uint32_t {
    kPut = 0x0000,
    kLimit = 0x0004,
    kStateFlags = 0x0008,
    kBaseVertexIndex = 0x001C,
    kVertexBase = 0x0020,
    kVertexShader = 0x0380,
    kCopyDwords = 0x0778,
    kCopyFirstOffset = 0x077C,
    kCopyRuns = 0x0780,  // read from +4 as {dwords to copy, bytes to skip after}
    kCopyRunCount = 0x0804,
};
constexpr uint32_t kPrimitiveOpen = 0x800, kFenceHeldBack = 0x1000;
constexpr uint32_t kFlushGroups = 0x3FFFFF8F, kSendFormats = 0x10, kSendAddresses = 0x40;
constexpr uint32_t kArraysSuppressed = 0x40000000, kAbsent = 2;

// Method headers.
constexpr uint32_t kBeginEnd = 0x000417FC;
constexpr uint32_t kInlineArray = 0x40001818, kDrawArrays = 0x40001810;
constexpr uint32_t kElements16 = 0x40001800, kElement32 = 0x00041808;

// The checker's copies: the library data before the call and after the
// translated run, and the push buffer the translated run wrote.
constexpr uint32_t kPushCopyMax = 262144;
uint8_t d3dn_s0[kLibraryBytes], d3dn_s1[kLibraryBytes];
uint8_t d3dn_p1[kPushCopyMax];

uint32_t device() { return rd32(kDevicePointer); }

inline uint32_t* words_at(uint32_t a) { return gptr<uint32_t>(a); }

// Host copy of n guest bytes. The ranges of the callers never overlap in
// the game; memmove keeps an odd overlap defined.
inline void copy_bytes(uint32_t to, uint32_t from, uint32_t n) {
    std::memmove(vavodo_host(to), vavodo_host(from), n);
}

// The library's make-space for n words (0x0011ABB0, ecx device), called
// only when the words do not fit below Limit + the slack, exactly where the
// library's own check makes it do work. Leaves ecx = device as the
// library's call does; the Put to write at.
uint32_t reserve(uint32_t d, uint32_t n, uint32_t return_address) {
    g_ecx = d;
    const uint32_t put = rd32(d + kPut);
    if (put + 4 * n < rd32(d + kLimit) + 0x200) {
        g_eax = put;
        return put;
    }
    vavodo_call_args(sub_0011ABB0, return_address, {n});
    return g_eax;
}

// The space check without a count (0x0011ABA0 when Put has reached Limit).
uint32_t room(uint32_t d, uint32_t return_address) {
    const uint32_t put = rd32(d + kPut);
    if (put < rd32(d + kLimit)) return put;
    vavodo_call(sub_0011ABA0, return_address);
    return g_eax;
}

// The end of a begin/end pair at `at`: Put stored, the held-back fence
// written (ecx as the library leaves it), both flags cleared; the flags
// word after.
uint32_t finish(uint32_t d, uint32_t at, uint32_t fence_ecx, uint32_t return_address) {
    uint32_t* w = words_at(at);
    w[0] = kBeginEnd;
    w[1] = 0;
    wr32(d + kPut, at + 8);
    if (rd32(d + kStateFlags) & kFenceHeldBack) {
        g_ecx = fence_ecx;
        vavodo_call_args(sub_0011A830, return_address, {1});
    }
    const uint32_t f = rd32(d + kStateFlags) & ~(kPrimitiveOpen | kFenceHeldBack);
    wr32(d + kStateFlags, f);
    return f;
}

bool s_mode_read;

void read_mode() {
    s_mode_read = true;
    const char* v = mk_getenv("MK_D3D_NATIVE");
    d3dn_mode = v && *v ? static_cast<int>(std::strtol(v, nullptr, 10)) : 1;
    if (d3dn_mode != 0)
        mk_dbg("[D3D] the hottest Direct3D library functions run as native code%s\n",
               d3dn_mode == 2 ? " (each call checked against the lifted code)" : "");
}

void translated(uint32_t address, void (*gen)()) {
    if (g_d3dn_body_for_tests)
        g_d3dn_body_for_tests(address);
    else
        gen();
}

// One override: the native, the translated body or the checked pair, by mode
// and phase.
void choose(const char* name, void (*native)(), void (*gen)(), bool compare_eax) {
    if (!s_mode_read) read_mode();
    if (d3dn_in == 2 || (d3dn_in == 0 && d3dn_mode == 1))
        native();
    else if (d3dn_in == 0 && d3dn_mode == 2)
        d3dn_check(name, native, gen, compare_eax);
    else
        gen();
}

void gen_00118110() { translated(0x00118110, sub_00118110_gen); }
void gen_00116A40() { translated(0x00116A40, sub_00116A40_gen); }
void gen_00120370() { translated(0x00120370, sub_00120370_gen); }
void gen_00118440() { translated(0x00118440, sub_00118440_gen); }
void gen_00118300() { translated(0x00118300, sub_00118300_gen); }
void gen_001184E0() { translated(0x001184E0, sub_001184E0_gen); }

// The block copy of the translated routine where the ranges overlap with the
// destination above the source: dwords up to the destination's 32-byte
// boundary, 64-byte blocks each read whole before it is written, the rest
// dword by dword.
// `block` receives the last block as the loop read it.
void overlapping_copy(uint32_t destination, uint32_t source, uint32_t count, uint32_t head, uint64_t* block) {
    auto dwords = [&](uint32_t n) {
        for (uint32_t j = 0; j < n; j++) wr32(destination + 4 * j, rd32(source + 4 * j));
        destination += 4 * n;
        source += 4 * n;
    };
    uint32_t left = count;
    if (head < count) {
        dwords(head);
        left -= head;
        for (; left >= 16; left -= 16) {
            for (uint32_t k = 0; k < 8; k++) block[k] = rd64(source + 8 * k);
            for (uint32_t k = 0; k < 8; k++) wr64(destination + 8 * k, block[k]);
            destination += 64;
            source += 64;
        }
    }
    dwords(left);
}

}  // namespace

// --- the natives ---------------------------------------------------------------

// (destination, source, count): ecx 0, edx = count less the dwords to the
// destination's next 32-byte boundary (count when that is not smaller), eax
// kept; the MMX registers hold the last 64-byte block as the routine's block
// loop leaves them. Pops 12.
void d3dn_00118110() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1), count = vavodo_arg(2);
    if (static_cast<int32_t>(count) < 0) return gen_00118110();
    const uint32_t head = ((0u - destination) >> 2) & 7;
    const uint32_t blocks = head < count ? (count - head) / 16 : 0;
    uint64_t block[8];
    if (destination > source && destination - source < 4 * static_cast<uint64_t>(count)) {
        overlapping_copy(destination, source, count, head, block);
    } else {
        // Apart (or the destination below the source, where a forward copy
        // is a plain move): the last block is read before the copy.
        if (blocks != 0) vavodo_copy_out(block, source + 4 * head + 64 * (blocks - 1), 64);
        if (count != 0) copy_bytes(destination, source, 4 * count);
    }
    if (blocks != 0) {
        vavodo_mm* const mm[8] = {&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7};
        for (uint32_t k = 0; k < 8; k++) mm[k]->u64 = block[k];
    }
    g_edx = head < count ? count - head : count;
    g_ecx = 0;
    vavodo_ret(12);
}

// ecx = register r, edx = address of four words: eax = the new Put, ecx =
// the register's shadow address, edx kept. Pops nothing.
void d3dn_00116A40() {
    const uint32_t r = g_ecx, source = g_edx, d = device();
    while (rd32(d + kPut) + 28 >= rd32(d + kLimit)) {
        vavodo_call(sub_0011ABA0, 0x00116A9B);
        g_ecx = r;
        g_edx = source;
    }
    const uint32_t put = rd32(d + kPut);
    uint32_t* w = words_at(put);
    w[0] = 0x00041EA4;
    w[1] = r;
    w[2] = 0x00100B80;
    copy_bytes(put + 12, source, 16);
    wr32(d + kPut, put + 28);
    const uint32_t shadow = kShadowConstants + 16 * r;
    copy_bytes(shadow, source, 16);
    g_eax = put + 28;
    g_ecx = shadow;
    vavodo_ret();
}

// ecx device, (base vertex B): the formats when dirty, the addresses when
// dirty or B changed; eax = device and ecx = the new Put when something was
// written. Pops 4.
void d3dn_00120370() {
    const uint32_t d = g_ecx, base = vavodo_arg(0);
    const uint32_t f = rd32(kDirtyWord);
    wr32(kDirtyWord, f & ~(kSendFormats | kSendAddresses));
    if (f & kFlushGroups) vavodo_call(sub_001202F0, 0x00120398);
    if ((f & kArraysSuppressed) || ((f & kSendAddresses) == 0 && base == rd32(d + kVertexBase))) {
        vavodo_ret(4);
        return;
    }
    wr32(d + kVertexBase, base);
    uint32_t put = rd32(d + kPut);
    if (put >= rd32(d + kLimit)) {
        vavodo_call(sub_0011ABA0, 0x001203DF);
        put = g_eax;
    }
    const uint32_t shader = rd32(d + kVertexShader);
    const uint8_t* const order = vavodo_host(kAttributeOrder + (rd32(shader + 4) & 0x10));
    // Each slot's attribute record and stream entry, found once.
    const uint32_t* record[16];
    const uint32_t* stream[16];
    for (uint32_t i = 0; i < 16; i++) {
        record[i] = words_at(shader + 0x14 + 16 * order[i]);
        stream[i] = words_at(kStreamTable + 12 * record[i][0]);
    }
    uint32_t* const out = words_at(put);
    uint32_t n = 0;
    if (f & kSendFormats) {
        out[n++] = 0x00401760;
        for (uint32_t i = 0; i < 16; i++) out[n++] = (stream[i][0] << 8) + record[i][2];
    }
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t buffer = stream[i][2];
        if (record[i][2] == kAbsent || buffer == 0) continue;
        uint32_t address = rd32(buffer + 4) + record[i][1] + stream[i][1];
        if (base != 0) address += base * stream[i][0];
        out[n++] = 0x00041720 + 4 * i;
        out[n++] = address;
    }
    put += 4 * n;
    wr32(d + kPut, put);
    g_eax = d;
    g_ecx = put;
    vavodo_ret(4);
}

// (type, first vertex, vertex count): ranges of up to 256 vertices of the
// bound streams. eax = the new Put, ecx = the first vertex of the last
// range. Pops 12.
void d3dn_00118440() {
    const uint32_t type = vavodo_arg(0), first = vavodo_arg(1), count = vavodo_arg(2);
    if (count == 0) return gen_00118440();
    const uint32_t d = device();
    g_ecx = d;
    vavodo_call_args(sub_00120370, 0x00118452, {0});
    const uint32_t e = (count - 1) >> 8;
    const uint32_t at = reserve(d, e + 6, 0x00118468);
    uint32_t* w = words_at(at);
    w[0] = kBeginEnd;
    w[1] = type;
    w[2] = kDrawArrays | ((e + 1) << 18);
    uint32_t start = first;
    uint32_t k = 3;
    for (uint32_t c = 0; c < e; c++, start += 256) w[k++] = 0xFF000000u | start;
    w[k++] = (((count - 1) & 0xFF) << 24) | start;
    w[k++] = kBeginEnd;
    w[k++] = 0;
    const uint32_t put = at + 4 * k;
    wr32(d + kPut, put);
    g_eax = put;
    g_ecx = start;
    vavodo_ret(12);
}

// (type, index count, 16-bit indices, vertices, stride): each index's vertex
// gathered by the copy plan into inline packets. eax = the flags word after,
// ecx 0, edx = the address after the last index used. Pops 20.
void d3dn_00118300() {
    const uint32_t type = vavodo_arg(0), count = vavodo_arg(1), stride = vavodo_arg(4);
    uint32_t index = vavodo_arg(2);
    uint32_t d = device();
    if (count == 0 || rd32(d + kCopyRunCount) == 0 || rd32(d + kCopyDwords) == 0) return gen_00118300();
    g_ecx = d;
    vavodo_call(sub_00120510, 0x00118319);
    d = device();
    const uint32_t begin = room(d, 0x00118325);
    words_at(begin)[0] = kBeginEnd;
    words_at(begin)[1] = type;
    wr32(d + kPut, begin + 8);
    wr32(d + kStateFlags, rd32(d + kStateFlags) | kPrimitiveOpen);

    const uint32_t base = vavodo_arg(3) + rd32(d + kCopyFirstOffset);
    const uint32_t per_vertex = rd32(d + kCopyDwords);
    const uint32_t limit = count > 16 ? vavodo_div32u(2047, per_vertex, 0x00118301) : 16;
    // The copy plan, read once: bytes to copy and to skip per run.
    const uint32_t runs = rd32(d + kCopyRunCount);
    struct Run {
        uint32_t bytes, skip;
    };
    Run plan[32];
    const bool planned = runs <= 32;
    if (planned)
        for (uint32_t k = 0; k < runs; k++)
            plan[k] = {4 * rd32(d + kCopyRuns + 4 + 8 * k), rd32(d + kCopyRuns + 8 + 8 * k)};

    uint32_t remaining = count, at;
    for (;;) {
        const uint32_t n = remaining < limit ? remaining : limit;
        remaining -= n;
        const uint32_t words = n * per_vertex;
        at = reserve(d, words + 3, 0x001183A9);
        wr32(at, kInlineArray | (words << 18));
        uint32_t destination = at + 4;
        for (uint32_t v = 0; v < n; v++) {
            uint32_t source = base + rd16(index) * stride;
            index += 2;
            if (planned) {
                for (uint32_t k = 0; k < runs; k++) {
                    copy_bytes(destination, source, plan[k].bytes);
                    destination += plan[k].bytes;
                    source += plan[k].bytes + plan[k].skip;
                }
            } else {
                for (uint32_t k = 0; k < runs; k++) {
                    const uint32_t bytes = 4 * rd32(d + kCopyRuns + 4 + 8 * k);
                    copy_bytes(destination, source, bytes);
                    destination += bytes;
                    source += bytes + rd32(d + kCopyRuns + 8 + 8 * k);
                }
            }
        }
        at = destination;
        if (remaining == 0) break;
        wr32(d + kPut, at);
    }
    g_eax = finish(d, at, 0, 0x00118428);
    g_ecx = 0;
    g_edx = index;
    vavodo_ret(20);
}

// (type, index count, 16-bit indices): the indices in packets whose headers
// lie on 32-byte boundaries (an alignment packet, bulk packets of 511 words,
// the first sized so the rest divide evenly), a tail, and an odd last index
// on its own. eax = the flags word after. Pops 12. The library's frame
// (ebp, esi, edi saved; esi the next index word, edi the write position)
// is in place at every call it makes, so the routines it calls find the
// stack and registers as the library leaves them.
void d3dn_001184E0() {
    const uint32_t type = vavodo_arg(0);
    uint32_t u = vavodo_arg(1);
    const uint32_t saved_ebp = g_ebp, saved_seh_ebp = g_seh_ebp, saved_esi = g_esi, saved_edi = g_edi;
    const uint32_t entry_esp = g_esp;
    vavodo_push32(g_ebp);
    g_ebp = g_seh_ebp = g_esp;
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = rd32(g_ebp + 16);
    const uint32_t d = device();
    g_ecx = d;
    vavodo_call_args(sub_00120370, 0x001184FD, {rd32(d + kBaseVertexIndex)});
    wr32(d + kStateFlags, rd32(d + kStateFlags) | kPrimitiveOpen);
    uint32_t h = reserve(d, 521, 0x00118515);
    words_at(h)[0] = kBeginEnd;
    words_at(h)[1] = type;
    h += 8;
    auto packet = [&](uint32_t words) {
        wr32(h, kElements16 | (words << 18));
        copy_bytes(h + 4, g_esi, 4 * words);
        g_esi += 4 * words;
        u -= 2 * words;
        h += 4 + 4 * words;
    };
    const uint32_t a = ((0u - h) & 31) >> 2;
    if (u >= 2 * a + 62) {
        if (a != 0) packet(a - 1);
        const uint32_t r = u % 1022;
        uint32_t b = r < 62 ? 511 : (((r >> 1) + 1) & ~15u) - 1;
        do {
            packet(b);
            wr32(d + kPut, h);
            h = reserve(d, 516, 0x001186AE);
            b = 511;
        } while (u > 1021);
    }
    packet(u >> 1);
    g_edi = h;
    if (u & 1) {
        words_at(g_edi)[0] = kElement32;
        words_at(g_edi)[1] = rd16(g_esi);
        g_edi += 8;
        g_esi += 2;
    }
    g_eax = finish(d, g_edi, g_esi, 0x00118733);
    g_esi = saved_esi;
    g_edi = saved_edi;
    g_ebp = saved_ebp;
    g_seh_ebp = saved_seh_ebp;
    g_esp = entry_esp + 4 + 12;
}

// --- the checker -------------------------------------------------------------

void d3dn_check(const char* name, void (*native)(), void (*gen)(), bool compare_eax) {
    struct Regs {
        uint32_t eax, ebx, ecx, edx, esi, edi, esp;
    };
    auto regs = [] { return Regs{g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, g_esp}; };
    auto set_regs = [](const Regs& r) {
        g_eax = r.eax;
        g_ebx = r.ebx;
        g_ecx = r.ecx;
        g_edx = r.edx;
        g_esi = r.esi;
        g_edi = r.edi;
        g_esp = r.esp;
    };
    const Regs r0 = regs();
    uint8_t stack0[64], stack1[64];
    vavodo_copy_out(stack0, r0.esp, 64);
    vavodo_copy_out(d3dn_s0, kLibraryData, kLibraryBytes);
    const uint32_t put0 = rd32(kDevicePut), made0 = d3dn_makespace_n;

    d3dn_in = 1;
    gen();
    d3dn_in = 0;
    const Regs r1 = regs();
    const uint32_t put1 = rd32(kDevicePut);
    if (d3dn_makespace_n != made0 || put1 < put0 || put1 - put0 > kPushCopyMax) {
        d3dn_skipped++;
        return;
    }
    const uint32_t pushed = put1 - put0;
    vavodo_copy_out(d3dn_s1, kLibraryData, kLibraryBytes);
    if (pushed) vavodo_copy_out(d3dn_p1, put0, pushed);
    vavodo_copy_out(stack1, r0.esp, 64);

    vavodo_copy_in(kLibraryData, d3dn_s0, kLibraryBytes);
    vavodo_copy_in(r0.esp, stack0, 64);
    set_regs(r0);
    d3dn_in = 2;
    native();
    d3dn_in = 0;
    d3dn_checked++;
    const Regs r2 = regs();
    const uint32_t put2 = rd32(kDevicePut);

    const char* what = nullptr;
    uint32_t where = 0;
    if (put2 != put1 || r2.esp != r1.esp || r2.ebx != r1.ebx || r2.esi != r1.esi || r2.edi != r1.edi ||
        (compare_eax && r2.eax != r1.eax) || d3dn_makespace_n != made0) {
        what = "registers";
    } else if (pushed && std::memcmp(vavodo_host(put0), d3dn_p1, pushed) != 0) {
        what = "pushbuffer";
        const uint8_t* now = vavodo_host(put0);
        uint32_t i = 0;
        while (i < pushed && now[i] == d3dn_p1[i]) i++;
        where = put0 + i;
    } else if (std::memcmp(vavodo_host(kLibraryData), d3dn_s1, kLibraryBytes) != 0) {
        what = "library data";
        const uint8_t* now = vavodo_host(kLibraryData);
        uint32_t i = 0;
        while (i < kLibraryBytes && now[i] == d3dn_s1[i]) i++;
        where = kLibraryData + i;
    }
    if (what) {
        if (d3dn_bad++ < 40)
            mk_dbg("[D3D] %s differs (%s at %08X): put %08X/%08X esp %08X/%08X eax %08X/%08X\n", name, what, where,
                   put1, put2, r1.esp, r2.esp, r1.eax, r2.eax);
        vavodo_copy_in(kLibraryData, d3dn_s1, kLibraryBytes);
        if (pushed) vavodo_copy_in(put0, d3dn_p1, pushed);
        vavodo_copy_in(r0.esp, stack1, 64);
        set_regs(r1);
    }
    if ((d3dn_checked & 0xFFFFF) == 0)
        mk_dbg("[D3D] checked %u calls, %u differ, %u not repeated\n", d3dn_checked, d3dn_bad, d3dn_skipped);
}

void d3d_natives_reset_for_tests() {
    s_mode_read = false;
    d3dn_mode = -1;
    d3dn_in = 0;
    d3dn_makespace_n = 0;
    d3dn_checked = d3dn_bad = d3dn_skipped = 0;
    g_d3dn_body_for_tests = nullptr;
}

// --- the overrides -------------------------------------------------------------

// The checked pair cannot repeat a copy whose ranges overlap (the first run
// has already changed the source the second run would read, and nothing
// compares or restores the destination): such a copy runs once, translated,
// and counts as not repeated.
void sub_00118110() {
    if (!s_mode_read) read_mode();
    if (d3dn_in == 0 && d3dn_mode == 2) {
        const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1), count = vavodo_arg(2);
        const uint32_t apart = destination > source ? destination - source : source - destination;
        if (apart != 0 && apart < 4 * static_cast<uint64_t>(count)) {
            d3dn_skipped++;
            return gen_00118110();
        }
    }
    choose("00118110", d3dn_00118110, gen_00118110, true);
}
void sub_00116A40() { choose("00116A40", d3dn_00116A40, gen_00116A40, true); }
void sub_00120370() { choose("00120370", d3dn_00120370, gen_00120370, false); }
void sub_00118440() { choose("00118440", d3dn_00118440, gen_00118440, true); }
void sub_00118300() { choose("00118300", d3dn_00118300, gen_00118300, true); }
void sub_001184E0() { choose("001184E0", d3dn_001184E0, gen_001184E0, true); }

// The library's make-space routine, counted for the checker. Pops 8.
void sub_0011AA20() {
    d3dn_makespace_n++;
    sub_0011AA20_gen();
}
