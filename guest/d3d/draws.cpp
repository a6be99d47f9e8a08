// The drawing entries: vertices copied from the game's memory (plain and
// indexed), ranges and 16-bit indices of the bound streams, the immediate
// mode, and the dword copy of large contiguous batches. Each brackets its
// geometry with the begin/end method 0x17FC; while the pair is open the
// make-space routine holds its fence back (flag 0x1000) and the closing
// entry writes it.
#include "guest/d3d/vertex_arrays.h"

using namespace d3d;

namespace {

constexpr uint32_t kBeginEnd = 0x000417FC;
constexpr uint32_t kInlineArray = 0x40001818, kDrawArrays = 0x40001810;
constexpr uint32_t kElements16 = 0x40001800, kElement32 = 0x00041808;

uint32_t flags(uint32_t d) { return rd32(d + kStateFlags); }
void set_flags(uint32_t d, uint32_t v) { wr32(d + kStateFlags, v); }

// Room for n words (make-space 0x0011ABB0): the Put to write at.
uint32_t reserve(uint32_t d, uint32_t n, uint32_t return_address) {
    g_ecx = d;
    vavodo_call_args(sub_0011ABB0, return_address, {n});
    return g_eax;
}

// The end of the pair at `at`, Put stored, the held-back fence written (ecx
// as the caller leaves it), both flags cleared: the flags word after.
uint32_t finish(uint32_t d, uint32_t at, uint32_t fence_ecx, uint32_t return_address) {
    PushWords{at}(kBeginEnd)(0).store();
    if (flags(d) & kFenceHeldBack) {
        g_ecx = fence_ecx;
        vavodo_call_args(sub_0011A830, return_address, {1});
    }
    const uint32_t f = flags(d) & ~(kPrimitiveOpen | kFenceHeldBack);
    set_flags(d, f);
    return f;
}

// One vertex by the copy plan: each run's dwords, then its skip.
void gather(uint32_t d, uint32_t& source, uint32_t& destination) {
    const uint32_t runs = rd32(d + kCopyRunCount);
    for (uint32_t k = 0; k < runs; k++) {
        const uint32_t count = rd32(d + kCopyRuns + 4 + 8 * k);
        for (uint32_t j = 0; j < count; j++) wr32(destination + 4 * j, rd32(source + 4 * j));
        source += 4 * count;
        destination += 4 * count;
        source += rd32(d + kCopyRuns + 8 + 8 * k);
    }
}

// Vertices per inline packet: 16 for small draws, else as many as fit in
// one header's 2047 words.
uint32_t batch_limit(uint32_t d, uint32_t vertex_count, uint32_t site) {
    return vertex_count > 16 ? vavodo_div32u(2047, rd32(d + kCopyDwords), site) : 16;
}

// The vertices in inline packets of up to `limit` vertices of `per_vertex`
// dwords: each packet's room made (returning to `return_address`) and its
// header written, then `fill(n, words, destination)` writes its n vertices
// and gives the address after them; Put moves there before the next
// packet's room is made. The address after the last packet.
template <class Fill>
uint32_t inline_batches(uint32_t d, uint32_t vertex_count, uint32_t limit, uint32_t per_vertex,
                        uint32_t return_address, Fill fill) {
    uint32_t remaining = vertex_count;
    for (;;) {
        const uint32_t n = remaining < limit ? remaining : limit;
        remaining -= n;
        const uint32_t words = n * per_vertex;
        const uint32_t at = reserve(d, words + 3, return_address);
        wr32(at, kInlineArray | (words << 18));
        const uint32_t end = fill(n, words, at + 4);
        if (remaining == 0) return end;
        wr32(d + kPut, end);
    }
}

uint32_t open_primitive(uint32_t d, uint32_t type, uint32_t return_address) {
    const uint32_t at = room(return_address);
    PushWords{at}(kBeginEnd)(type);
    wr32(d + kPut, at + 8);
    set_flags(d, flags(d) | kPrimitiveOpen);
    return at + 8;
}

}  // namespace

// (destination, source, count in dwords): a forward copy, dword by dword as
// far as overlaps go; 64-byte blocks from the destination's first 32-byte
// boundary pass through the MMX registers, which keep the last one. eax
// unchanged, ecx 0, edx = count less the dwords to that boundary (count when
// that is not smaller). Pops 12.
void sub_00118110_gen() {
    uint32_t destination = vavodo_arg(0), source = vavodo_arg(1);
    const uint32_t count = vavodo_arg(2);
    const uint32_t head = ((0u - destination) >> 2) & 7;
    auto copy = [&](uint32_t n) {
        for (uint32_t j = 0; j < n; j++) wr32(destination + 4 * j, rd32(source + 4 * j));
        destination += 4 * n;
        source += 4 * n;
    };
    uint32_t left = count;
    if (head < count) {
        copy(head);
        left -= head;
        vavodo_mm* const mm[8] = {&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7};
        for (; left >= 16; left -= 16) {
            for (uint32_t k = 0; k < 8; k++) mm[k]->u64 = rd64(source + 8 * k);
            for (uint32_t k = 0; k < 8; k++) wr64(destination + 8 * k, mm[k]->u64);
            destination += 64;
            source += 64;
        }
        g_edx = count - head;
    } else {
        g_edx = count;
    }
    copy(left);
    g_ecx = 0;
    vavodo_ret(12);
}

// (type, vertex count, vertices, stride): copies the vertices into inline
// packets by the copy plan, or in one block copy when they lie contiguous.
// Pops 16.
void sub_001181A0() {
    const uint32_t type = vavodo_arg(0), vertex_count = vavodo_arg(1), vertices = vavodo_arg(2),
                   stride = vavodo_arg(3);
    const uint32_t d = device();
    g_ecx = d;
    vavodo_call(sub_00120510, 0x001181A1);
    open_primitive(d, type, 0x001181A2);
    uint32_t source = vertices + rd32(d + kCopyFirstOffset);
    const uint32_t runs = rd32(d + kCopyRunCount);
    // The last run's skip ends one vertex at the first attribute of the next.
    const uint32_t last_skip = d + kCopyRuns + 8 * runs;
    wr32(last_skip, rd32(d + kCopyRuns) + stride);
    const uint32_t per_vertex = rd32(d + kCopyDwords);
    const uint32_t limit = batch_limit(d, vertex_count, 0x001181A3);
    const auto fill = [&](uint32_t n, uint32_t words, uint32_t destination) -> uint32_t {
        if (words >= 128 && rd32(d + kCopyRunCount) == 1 && rd32(last_skip) == 0) {
            g_eax = destination;
            vavodo_call_args(sub_00118110, 0x001181A5, {destination, source, words});
            source += 4 * words;
            return g_eax + 4 * words;
        }
        for (uint32_t v = 0; v < n; v++) gather(d, source, destination);
        return destination;
    };
    const uint32_t at = inline_batches(d, vertex_count, limit, per_vertex, 0x001181A4, fill);
    finish(d, at, 0, 0x001181A6);
    vavodo_ret(16);
}

// (type, index count, 16-bit indices, vertices, stride): each index's vertex
// copied by the copy plan. eax = the flags word after, ecx 0, edx = the
// address after the last index used. Pops 20.
void sub_00118300_gen() {
    const uint32_t type = vavodo_arg(0), vertex_count = vavodo_arg(1), stride = vavodo_arg(4);
    uint32_t index = vavodo_arg(2);
    const uint32_t d = device();
    g_ecx = d;
    vavodo_call(sub_00120510, 0x00118319);
    open_primitive(d, type, 0x00118325);
    const uint32_t base = vavodo_arg(3) + rd32(d + kCopyFirstOffset);
    const uint32_t per_vertex = rd32(d + kCopyDwords);
    const uint32_t limit = batch_limit(d, vertex_count, 0x00118301);
    const auto fill = [&](uint32_t n, uint32_t, uint32_t destination) -> uint32_t {
        for (uint32_t v = 0; v < n; v++) {
            uint32_t source = base + rd16(index) * stride;
            index += 2;
            gather(d, source, destination);
        }
        return destination;
    };
    const uint32_t at = inline_batches(d, vertex_count, limit, per_vertex, 0x001183A9, fill);
    g_eax = finish(d, at, 0, 0x00118428);
    g_ecx = 0;
    g_edx = index;
    vavodo_ret(20);
}

// (type, first vertex, vertex count): ranges of up to 256 vertices of the
// bound streams. eax = the new Put, ecx = the first vertex of the last
// range. Pops 12.
void sub_00118440_gen() {
    const uint32_t type = vavodo_arg(0), first = vavodo_arg(1), vertex_count = vavodo_arg(2);
    const uint32_t d = device();
    if (vertex_count == 0) {
        // The chunk count would wrap to 2^24 and the ranges run far past the
        // ring over guest memory.
        VAVODO_LOG_ONCE("[D3D] draw of 0 vertices from the streams; nothing drawn\n");
        g_eax = rd32(d + kPut);
        g_ecx = first;
        vavodo_ret(12);
        return;
    }
    g_ecx = d;
    vavodo_call_args(sub_00120370, 0x00118452, {0});
    const uint32_t chunks = ((vertex_count - 1) >> 8) + 1;
    PushWords w(reserve(d, chunks + 5, 0x00118468));
    w(kBeginEnd)(type)(kDrawArrays | (chunks << 18));
    uint32_t start = first;
    for (uint32_t k = 1; k < chunks; k++, start += 256) w(0xFF000000u | start);
    w((((vertex_count - 1) & 0xFF) << 24) | start);
    w(kBeginEnd)(0).store();
    g_eax = w.at();
    g_ecx = start;
    vavodo_ret(12);
}

// (type, index count, 16-bit indices): the indices of the bound streams in
// packets whose headers lie on 32-byte boundaries: an alignment packet, bulk
// packets of 511 words (the first sized so the rest divide evenly), a tail,
// and an odd last index on its own. eax = the flags word after. Pops 12.
//
// Frame: push ebp, ebp = esp, push esi, push edi. The two tails are entered
// by a jump with the frame in place, edi the next word's address:
// 0x00118700 (odd count) with esi at the last index, 0x0011870F with esi
// after the last index used.
static void body_001184E0(int at) {
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_ESI;
    f.saves[1] = VAVODO_SAVE_EDI;
    f.saves[2] = VAVODO_SAVE_END;
    f.local_bytes = 0;
    f.align16 = 0;
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&f); goto odd_tail;
    case 2: vavodo_frame_adopt(&f); goto even_tail;
    }
    vavodo_frame_enter(&f);
    {
        const uint32_t d = device();
        const uint32_t type = rd32(g_ebp + 8);
        uint32_t u = rd32(g_ebp + 12);
        g_esi = rd32(g_ebp + 16);
        g_ecx = d;
        vavodo_call_args(sub_00120370, 0x001184FD, {rd32(d + kBaseVertexIndex)});
        set_flags(d, flags(d) | kPrimitiveOpen);
        uint32_t h = reserve(d, 521, 0x00118515);
        PushWords{h}(kBeginEnd)(type);
        h += 8;
        auto packet = [&](uint32_t words) {
            wr32(h, kElements16 | (words << 18));
            for (uint32_t j = 0; j < words; j++) wr32(h + 4 + 4 * j, rd32(g_esi + 4 * j));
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
        if ((u & 1) == 0) goto even_tail;
    }
odd_tail:
    PushWords{g_edi}(kElement32)(rd16(g_esi));
    g_edi += 8;
    g_esi += 2;
even_tail:
    g_eax = finish(device(), g_edi, g_esi, 0x00118733);
    g_edi += 8;
    vavodo_frame_leave(&f, 12);
}
void sub_001184E0_gen() { body_001184E0(0); }
void sub_00118700() { body_001184E0(1); }
void sub_0011870F() { body_001184E0(2); }

// (type): flushes the deferred state and opens a pair for the attribute
// entries; eax = the new Put. Pops 4.
void sub_001187F0() {
    const uint32_t type = vavodo_arg(0), d = device();
    vavodo_call(sub_001202F0, 0x001187F1);
    g_eax = open_primitive(d, type, 0x001187F2);
    vavodo_ret(4);
}

// (register, two raw words): a two-component attribute; eax = the new Put.
// Pops 12.
void sub_00118750() {
    PushWords w = PushWords::checked(0x00118751);
    w(vavodo_arg(0) * 8 + 0x00081880)(vavodo_arg(1))(vavodo_arg(2)).store();
    g_eax = w.at();
    vavodo_ret(12);
}

// (register, four raw words): a four-component attribute, or with register
// -1 the position, which emits the vertex; eax = the new Put. Pops 20.
void sub_00118790() {
    const uint32_t reg = vavodo_arg(0);
    PushWords w = PushWords::checked(0x00118791);
    w(reg == 0xFFFFFFFFu ? 0x00101518 : reg * 16 + 0x00101A00);
    for (uint32_t k = 1; k <= 4; k++) w(vavodo_arg(k));
    w.store();
    g_eax = w.at();
    vavodo_ret(20);
}

// Closes the immediate-mode pair, with its held-back fence. Pops nothing.
void sub_00118830() {
    const uint32_t d = device();
    finish(d, room(0x00118831), g_ecx, 0x00118832);
    vavodo_ret();
}
