// The picture decoder's code trees: one tree (a numbered decoding table and
// a symbol order, given as a list or as merge bits), its merge step, and the
// sixteen colour trees with the colour bundle's own tree.
#include "guest/film/film_bits.h"
#include "guest/film/picture_decoder.h"
#include "runtime/vavodo.h"

using namespace film;

// eax reader, ecx output; (run A, run B, run length): caller pops.
void sub_00143960() {
    const uint32_t reader = g_eax, out = g_ecx;
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), length = vavodo_arg(2);
    FilmBits in(reader);
    uint32_t i = 0, j = 0, k = 0;
    while (i < length && j < length) wr8(out + k++, in.bit() ? rd8(b + j++) : rd8(a + i++));
    while (i < length) wr8(out + k++, rd8(a + i++));
    while (j < length) wr8(out + k++, rd8(b + j++));
    in.store();
    vavodo_ret();
}

// (reader, &table, &width, order): caller pops. Works on a copy of the
// reader in its frame; the merge levels above 0 run in two scratch orders.
void sub_00143A00() {
    const uint32_t reader = vavodo_arg(0), table_out = vavodo_arg(1), width_out = vavodo_arg(2),
                   order = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t copy = vavodo_locals(bit_reader::kBytes + 32, 4);
    const uint32_t scratch[2] = {copy + bit_reader::kBytes, copy + bit_reader::kBytes + 16};
    for (uint32_t k = 0; k < bit_reader::kBytes; k += 4) wr32(copy + k, rd32(reader + k));

    FilmBits in(copy);
    const uint32_t t = in.bits(4);
    wr32(table_out, rd32(kFilmTreeTables + 4 * t));
    wr32(width_out, rd8(kFilmTreeWidths + t));
    if (t == 0) {
        for (uint32_t k = 0; k < 16; k++) wr8(order + k, k);
    } else if (in.bit()) {
        // A list of n + 1 values, then the values it did not name; a list
        // that names a value twice still gives 16 entries.
        const uint32_t n = in.bits(3);
        bool named[16] = {};
        uint32_t filled = 0;
        for (uint32_t k = 0; k <= n; k++) {
            const uint32_t v = in.bits(4);
            wr8(order + filled++, v);
            named[v] = true;
        }
        for (uint32_t v = 0; v < 16 && filled < 16; v++)
            if (!named[v]) wr8(order + filled++, v);
    } else {
        const uint32_t d = in.bits(2);
        // Level 0 swaps pairs; each later level merges runs of 2^k.
        const uint32_t first = d == 0 ? order : scratch[0];
        for (uint32_t k = 0; k < 16; k += 2) {
            const bool swap = in.bit() != 0;
            wr8(first + k, swap ? k + 1 : k);
            wr8(first + k + 1, swap ? k : k + 1);
        }
        in.store();
        uint32_t from = first;
        for (uint32_t level = 1; level <= d; level++) {
            const uint32_t r = 1u << level;
            const uint32_t to = level == d ? order : scratch[level & 1];
            for (uint32_t g = 0; g < 16; g += 2 * r) {
                g_eax = copy;
                g_ecx = to + g;
                vavodo_call_cdecl(sub_00143960, 0x00143A01, {from + g, from + g + r, r});
            }
            from = to;
        }
        in = FilmBits(copy);
    }
    in.store();
    for (uint32_t k = 0; k < bit_reader::kBytes; k += 4)
        if (k != bit_reader::kStart) wr32(reader + k, rd32(copy + k));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (colour bundle, reader, colour trees): caller pops.
void sub_00143DC0() {
    const uint32_t colours = vavodo_arg(0), reader = vavodo_arg(1), trees = vavodo_arg(2);
    for (uint32_t i = 0; i < 16; i++)
        vavodo_call_cdecl(sub_00143A00, 0x00143DC1,
                          {reader, trees + colour_trees::kTables + 4 * i, trees + colour_trees::kWidths + 4 * i,
                           trees + colour_trees::kOrders + 16 * i});
    vavodo_call_cdecl(sub_00143A00, 0x00143DC2,
                      {reader, colours + bundle::kTreeTable, colours + bundle::kTreeWidth, colours + bundle::kTree});
    wr32(trees + colour_trees::kLastHigh, 0);
    vavodo_ret();
}
