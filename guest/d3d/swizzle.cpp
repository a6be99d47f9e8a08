// Texture swizzling of the helper library: the masks that spread a texel's
// coordinates over the bits of its swizzled index, the coordinate-to-offset
// queries, the rectangle and box swizzles and the whole-image routines that
// walk an image in tiles whose swizzled indices are contiguous.
//
// Stepping a deposited coordinate to the next one along its axis needs no
// recomputation: next = (current - M) & M.
#include <algorithm>
#include <type_traits>

#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

// Context fields.
enum : uint32_t { kW = 0x00, kH = 0x04, kD = 0x08, kMU = 0x0C, kMV = 0x10, kMW = 0x14 };

// The rectangle routine's state for its column and pair routines: the
// source of the piece's first texel (row 0), the source pitch, the
// destination, the deposited U of the piece's first column and V of its
// first row, MU, MV, the rows and the texels across.
enum : uint32_t {
    kPieceSource = 0x00,
    kPiecePitch = 0x04,
    kPieceDestination = 0x08,
    kPieceU = 0x0C,
    kPieceV = 0x10,
    kPieceMU = 0x14,
    kPieceMV = 0x18,
    kPieceRows = 0x1C,
    kPieceTexels = 0x20,
    kPieceSize = 0x24,
};

inline uint32_t next_in(uint32_t current, uint32_t mask) { return (current - mask) & mask; }

// Places the bits of x, lowest first, into the set bits of mask.
uint32_t deposit(uint32_t x, uint32_t mask) {
    uint32_t out = 0;
    for (; mask != 0 && x != 0; x >>= 1, mask &= mask - 1)
        if (x & 1) out |= mask & (0u - mask);
    return out;
}

void copy_unit(uint32_t from, uint32_t to, uint32_t bytes) {
    switch (bytes) {
    case 8: wr64(to, rd64(from)); break;
    case 4: wr32(to, rd32(from)); break;
    case 2: wr16(to, rd16(from)); break;
    case 1: wr8(to, rd8(from)); break;
    default:
        for (uint32_t i = 0; i < bytes; i++) wr8(to + i, rd8(from + i));
        break;
    }
}

// The low three coordinate bits spread over every other index bit (x bits
// 0, 1, 2 to index bits 0, 2, 4); the V bits are these shifted up by one.
constexpr uint32_t spread3(uint32_t x) { return (x & 1) | (x & 2) << 1 | (x & 4) << 2; }

// One tile of 8 x `rows` texels of `unit` bytes: source rows `stride` bytes
// apart, the destination's texels contiguous in swizzled order. Texels 2p
// and 2p + 1 of a row land side by side, so they move as one word.
template <uint32_t unit>
void copy_tile(uint32_t source, uint32_t stride, uint32_t destination, uint32_t rows) {
    using pair = std::conditional_t<unit == 4, uint64_t, std::conditional_t<unit == 2, uint32_t, uint16_t>>;
    for (uint32_t y = 0; y < rows; y++) {
        const uint32_t from = source + y * stride, to = destination + (spread3(y) << 1) * unit;
        for (uint32_t p = 0; p < 8; p += 2)
            vavodo_write<pair>(to + spread3(p) * unit, vavodo_read<pair>(from + p * unit));
    }
}

// Masks of an image through the guest's own builder; a 36-byte context on
// the guest stack.
void masks_of(uint32_t w, uint32_t h, uint32_t d, uint32_t return_address, uint32_t* mu, uint32_t* mv, uint32_t* mw) {
    const uint32_t mark = g_esp;
    const uint32_t context = vavodo_locals(36, 4);
    g_ecx = context;
    vavodo_call_args(sub_0012789B, return_address, {w, h, d});
    *mu = rd32(context + kMU);
    *mv = rd32(context + kMV);
    *mw = rd32(context + kMW);
    vavodo_locals_release(mark);
}

}  // namespace

// ecx context; (W, H, D): fills the context; eax = 2 ^ (mask bits), edx 0;
// pops 12.
void sub_0012789B() {
    const uint32_t context = g_ecx, w = vavodo_arg(0), h = vavodo_arg(1), d = vavodo_arg(2);
    wr32(context + kW, w);
    wr32(context + kH, h);
    wr32(context + kD, d);
    for (uint32_t off = 0x0C; off < 0x24; off += 4) wr32(context + off, 0);
    uint32_t mu = 0, mv = 0, mw = 0, bit = 1;
    // c doubles per level; past bit 31 it wraps to 0, where the walk stops
    // (a dimension above 2^31 would otherwise keep it going).
    for (uint32_t c = 1; c != 0; c <<= 1) {
        const uint32_t before = bit;
        if (c < w) mu |= bit, bit <<= 1;
        if (c < h) mv |= bit, bit <<= 1;
        if (c < d) mw |= bit, bit <<= 1;
        if (bit == before) break;
    }
    wr32(context + kMU, mu);
    wr32(context + kMV, mv);
    wr32(context + kMW, mw);
    g_eax = bit;
    g_edx = 0;
    vavodo_ret(12);
}

// ecx context; (x): eax = x deposited in MU; pops 4.
void sub_001278FC() {
    g_eax = deposit(vavodo_arg(0), rd32(g_ecx + kMU));
    vavodo_ret(4);
}

// ecx context; (y): eax = y deposited in MV; pops 4.
void sub_00127925() {
    g_eax = deposit(vavodo_arg(0), rd32(g_ecx + kMV));
    vavodo_ret(4);
}

// ecx context; (z): eax = z deposited in MW; pops 4.
void sub_0012794E() {
    g_eax = deposit(vavodo_arg(0), rd32(g_ecx + kMW));
    vavodo_ret(4);
}

// (W, H, pMU, pMV): the 2D masks from the log2 sizes; pops 16.
void sub_00127977() {
    const uint32_t w = vavodo_arg(0), h = vavodo_arg(1);
    g_ecx = w;
    vavodo_call(sub_001275DC, 0x00127978);
    const uint32_t lw = g_eax;
    g_ecx = h;
    vavodo_call(sub_001275DC, 0x00127979);
    const uint32_t lh = g_eax;
    const uint32_t m = std::min(lw, lh);
    const uint32_t hi = 0xFFFFFFFFu << ((2 * m) & 31);
    const uint32_t all = ~(0xFFFFFFFFu << ((lw + lh) & 31));
    const uint32_t mu = lh < lw ? (hi | 0x55555555u) & all : (~hi & 0x15555555u) & all;
    const uint32_t mv = lw < lh ? (hi | 0xAAAAAAAAu) & all : (~hi & 0x2AAAAAAAu) & all;
    wr32(vavodo_arg(2), mu);
    wr32(vavodo_arg(3), mv);
    vavodo_ret(16);
}

// Whole-image swizzle of 1-byte texels in 8 x 8 tiles: (source,
// destination, W, H); pops 16.
//
// Frame: [ebp+8] source, [ebp+12] destination, [ebp+16] W, [ebp+20] H;
// [ebp-4] MU, [ebp-8] MV, [ebp-12] the tile step along U, [ebp-16] along V,
// [ebp-20] tile rows left (the current one included), [ebp-24] the source
// of the current tile row; ebx, esi and edi saved below. In the loop: esi
// the source of the tile, edi the destination, ebx the tile's U cursor, edx
// its V cursor, ecx the tiles left in the row. The entry 0x00127A2B (the
// tile body) needs ecx of at least 1; 0x00127AD9 is the loop's test.
static void body_001279EB(int at) {
    vavodo_frame f = {{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, 24, 0, 0, 0, 0};
    switch (at) {
    case 0: vavodo_frame_enter(&f); break;
    case 1: vavodo_frame_adopt(&f); goto tile;
    case 2: vavodo_frame_adopt(&f); goto loop_test;
    }
    vavodo_call_args(sub_00127977, 0x001279EC, {rd32(f.ebp + 16), rd32(f.ebp + 20), f.ebp - 4, f.ebp - 8});
    wr32(f.ebp - 12, rd32(f.ebp - 4) & ~0x3Fu);
    wr32(f.ebp - 16, rd32(f.ebp - 8) & ~0x7Fu);
    wr32(f.ebp - 20, rd32(f.ebp + 20) >> 3);
    wr32(f.ebp - 24, rd32(f.ebp + 8));
    g_edi = rd32(f.ebp + 12);
    g_edx = 0;
next_row:
    if (rd32(f.ebp - 20) == 0) {
        vavodo_frame_leave(&f, 16);
        return;
    }
    g_esi = rd32(f.ebp - 24);
    g_ebx = 0;
    g_ecx = rd32(f.ebp + 16) >> 3;
    goto loop_test;
tile:
    copy_tile<1>(g_esi, rd32(f.ebp + 16), g_edi + (g_ebx | g_edx), 8);
    g_esi += 8;
    g_ebx = next_in(g_ebx, rd32(f.ebp - 12));
    g_ecx -= 1;
loop_test:
    if (g_ecx != 0) goto tile;
    g_edx = next_in(g_edx, rd32(f.ebp - 16));
    wr32(f.ebp - 24, rd32(f.ebp - 24) + 8 * rd32(f.ebp + 16));
    wr32(f.ebp - 20, rd32(f.ebp - 20) - 1);
    goto next_row;
}
void sub_001279EB() { body_001279EB(0); }
void sub_00127A2B() { body_001279EB(1); }
void sub_00127AD9() { body_001279EB(2); }

namespace {

// The 2- and 4-byte whole-image routines: tiles of 8 x `rows` texels
// (64 or 128 bytes), tile steps MU & ~0x3F and MV & ~`v_low`.
template <uint32_t unit, uint32_t rows>
void whole_image(uint32_t v_low, uint32_t return_address) {
    const uint32_t source = vavodo_arg(0), destination = vavodo_arg(1), w = vavodo_arg(2), h = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(8, 4);
    vavodo_call_args(sub_00127977, return_address, {w, h, out, out + 4});
    const uint32_t su = rd32(out) & ~0x3Fu, sv = rd32(out + 4) & ~v_low;
    vavodo_locals_release(mark);
    const uint32_t stride = w * unit;
    uint32_t v = 0;
    for (uint32_t ty = 0; ty < h / rows; ty++, v = next_in(v, sv)) {
        uint32_t u = 0;
        for (uint32_t tx = 0; tx < w / 8; tx++, u = next_in(u, su))
            copy_tile<unit>(source + ty * rows * stride + tx * 8 * unit, stride, destination + (u | v) * unit, rows);
    }
    vavodo_ret(16);
}

}  // namespace

// Whole-image swizzle of 2-byte texels in 8 x 8 tiles: (source,
// destination, W, H); pops 16.
void sub_00127AEB() {
    whole_image<2, 8>(0x7F, 0x00127AEC);
}

// Whole-image swizzle of 4-byte texels in 8 x 4 tiles: (source,
// destination, W, H); pops 16.
void sub_00127BE9() {
    whole_image<4, 4>(0x1F, 0x00127BEA);
}

// (source, pitch or 0, rectangle or 0, destination, W, H, point or 0, bytes
// per texel): swizzles a rectangle of a linear image to a point of a
// swizzled one; pops 32.
void sub_00128159() {
    const uint32_t source = vavodo_arg(0), pitch_arg = vavodo_arg(1), rect = vavodo_arg(2);
    const uint32_t destination = vavodo_arg(3), w = vavodo_arg(4), h = vavodo_arg(5), point = vavodo_arg(6);
    const uint32_t bpt = vavodo_arg(7);
    if (w < 3 || h < 2) {
        const uint32_t bytes = w * h * bpt;
        for (uint32_t i = 0; i < bytes; i++) wr8(destination + i, rd8(source + i));
        vavodo_ret(32);
        return;
    }
    if (rect == 0 && point == 0 && pitch_arg == 0) {
        vavodo_fn whole = nullptr;
        if (bpt == 2) {
            if (w > 15 && h > 7) whole = sub_00127AEB;
        } else if (bpt == 4) {
            if (w > 7 && h > 7) whole = sub_00127BE9;
        } else if (w > 15 && h > 7) {
            whole = sub_001279EB;
        }
        if (whole != nullptr) {
            vavodo_call_args(whole, 0x0012815A, {source, destination, w, h});
            vavodo_ret(32);
            return;
        }
    }
    uint32_t left = 0, top = 0, right = w, bottom = h, x = 0, y = 0;
    if (rect != 0) {
        left = rd32(rect);
        top = rd32(rect + 4);
        right = rd32(rect + 8);
        bottom = rd32(rect + 12);
    }
    if (point != 0) {
        x = rd32(point);
        y = rd32(point + 4);
    }
    const uint32_t pitch = pitch_arg != 0 ? pitch_arg : w * bpt;
    uint32_t mu, mv, mw;
    masks_of(w, h, 0, 0x0012815B, &mu, &mv, &mw);
    int32_t columns = static_cast<int32_t>(right - left);
    const int32_t rows = static_cast<int32_t>(bottom - top);
    if (columns > 0 && rows > 0) {
        if (bpt != 1 && bpt != 2 && bpt != 4) {
            // No column or pair routine moves such texels: one at a time.
            uint32_t v = deposit(y, mv);
            for (int32_t j = 0; j < rows; j++, v = next_in(v, mv)) {
                uint32_t u = deposit(x, mu);
                for (int32_t i = 0; i < columns; i++, u = next_in(u, mu))
                    copy_unit(source + (top + j) * pitch + (left + i) * bpt, destination + (u | v) * bpt, bpt);
            }
        } else {
            const vavodo_fn column = bpt == 4 ? sub_00127D5E : bpt == 2 ? sub_00127EB3 : sub_00128002;
            const vavodo_fn pairs = bpt == 4 ? sub_0012807D : bpt == 2 ? sub_00127DDF : sub_00127F36;
            const uint32_t mark = g_esp;
            const uint32_t state = vavodo_locals(kPieceSize, 4);
            uint32_t first = source + top * pitch + left * bpt, at_x = x;
            const auto piece = [&](uint32_t from, uint32_t piece_x, uint32_t texels) {
                wr32(state + kPieceSource, from);
                wr32(state + kPiecePitch, pitch);
                wr32(state + kPieceDestination, destination);
                wr32(state + kPieceU, deposit(piece_x, mu));
                wr32(state + kPieceV, deposit(y, mv));
                wr32(state + kPieceMU, mu);
                wr32(state + kPieceMV, mv);
                wr32(state + kPieceRows, static_cast<uint32_t>(rows));
                wr32(state + kPieceTexels, texels);
            };
            // An odd destination column has no partner to its left.
            if (at_x & 1) {
                piece(first, at_x, 1);
                vavodo_call_args(column, 0x0012815C, {state});
                first += bpt;
                at_x++;
                columns--;
            }
            // Nor has an odd last column to its right.
            if (columns & 1) {
                piece(first + (columns - 1) * bpt, at_x + columns - 1, 1);
                vavodo_call_args(column, 0x0012815D, {state});
                columns--;
            }
            if (columns > 0) {
                piece(first, at_x, static_cast<uint32_t>(columns));
                vavodo_call_args(pairs, 0x0012815E, {state});
            }
            vavodo_locals_release(mark);
        }
    }
    vavodo_ret(32);
}

namespace {

// One column of the piece: a texel per row, V stepping.
void copy_column(uint32_t unit) {
    const uint32_t state = vavodo_arg(0);
    uint32_t from = rd32(state + kPieceSource);
    const uint32_t pitch = rd32(state + kPiecePitch), to = rd32(state + kPieceDestination);
    const uint32_t u = rd32(state + kPieceU), mv = rd32(state + kPieceMV);
    uint32_t v = rd32(state + kPieceV);
    for (uint32_t j = rd32(state + kPieceRows); j != 0; j--, from += pitch, v = next_in(v, mv))
        copy_unit(from, to + (u | v) * unit, unit);
    vavodo_ret(4);
}

// Horizontally adjacent texels from an even column lie next to each other
// (U owns index bit 0): with the masks and cursors halved, each pair moves
// as one unit of twice the texel's size.
void copy_pairs(uint32_t unit) {
    const uint32_t state = vavodo_arg(0);
    uint32_t from = rd32(state + kPieceSource);
    const uint32_t pitch = rd32(state + kPiecePitch), to = rd32(state + kPieceDestination);
    const uint32_t mu = rd32(state + kPieceMU) >> 1, mv = rd32(state + kPieceMV) >> 1;
    const uint32_t u0 = rd32(state + kPieceU) >> 1, count = rd32(state + kPieceTexels) / 2;
    uint32_t v = rd32(state + kPieceV) >> 1;
    for (uint32_t j = rd32(state + kPieceRows); j != 0; j--, from += pitch, v = next_in(v, mv)) {
        uint32_t u = u0;
        for (uint32_t p = 0; p < count; p++, u = next_in(u, mu)) copy_unit(from + p * 2 * unit, to + (u | v) * 2 * unit, 2 * unit);
    }
    vavodo_ret(4);
}

}  // namespace

// (state): one column of 4-, 2- and 1-byte texels; pops 4.
void sub_00127D5E() { copy_column(4); }
void sub_00127EB3() { copy_column(2); }
void sub_00128002() { copy_column(1); }

// (state): runs of texel pairs as 8-, 4- and 2-byte units; pops 4.
void sub_0012807D() { copy_pairs(4); }
void sub_00127DDF() { copy_pairs(2); }
void sub_00127F36() { copy_pairs(1); }

// (source, row pitch, slice pitch, box, destination, W, H, D, point, bytes
// per texel): swizzles a box of a linear volume to a point of a swizzled
// one; pops 40.
void sub_001288AA() {
    uint32_t source = vavodo_arg(0), row_pitch = vavodo_arg(1), slice_pitch = vavodo_arg(2);
    const uint32_t box = vavodo_arg(3), destination = vavodo_arg(4), w = vavodo_arg(5), h = vavodo_arg(6);
    const uint32_t d = vavodo_arg(7), point = vavodo_arg(8), bpt = vavodo_arg(9);
    uint32_t left = 0, top = 0, right = w, bottom = h, front = 0, back = d, x = 0, y = 0, z = 0;
    if (box == 0 && point == 0 && row_pitch == 0 && slice_pitch == 0) {
        row_pitch = w * bpt;
        slice_pitch = row_pitch * h;
    } else {
        // A caller that gives a point or a pitch gives a box too (the box is
        // read from its pointer whatever it holds).
        left = rd32(box);
        top = rd32(box + 4);
        right = rd32(box + 8);
        bottom = rd32(box + 12);
        front = rd32(box + 16);
        back = rd32(box + 20);
        x = rd32(point);
        y = rd32(point + 4);
        z = rd32(point + 8);
        source += front * slice_pitch + top * row_pitch + left * bpt;
    }
    uint32_t mu, mv, mw;
    masks_of(w, h, d, 0x001288AB, &mu, &mv, &mw);
    const uint32_t unit = bpt == 4 ? 4 : bpt == 2 ? 2 : 1;
    const uint32_t u0 = deposit(x, mu), v0 = deposit(y, mv);
    uint32_t s = deposit(z, mw);
    const int32_t slices = static_cast<int32_t>(back - front), rows = static_cast<int32_t>(bottom - top);
    const int32_t columns = static_cast<int32_t>(right - left);
    for (int32_t k = 0; k < slices; k++, s = next_in(s, mw)) {
        uint32_t v = v0;
        for (int32_t j = 0; j < rows; j++, v = next_in(v, mv)) {
            uint32_t u = u0;
            const uint32_t row = source + k * slice_pitch + j * row_pitch;
            for (int32_t i = 0; i < columns; i++, u = next_in(u, mu))
                copy_unit(row + i * bpt, destination + (u | v | s) * bpt, unit);
        }
    }
    vavodo_ret(40);
}
