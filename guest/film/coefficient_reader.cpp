// The AC coefficients of one 8 × 8 block, coded by bit planes over the
// block's tree: a coefficient that turns significant gets its whole
// magnitude and sign at once.
#include "guest/film/film_bits.h"
#include "guest/film/tree_walk.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// Values go straight to their block entries.
struct MagnitudeCoder {
    FilmBits& in;
    int16_t (&entries)[64];
    uint32_t low_bits = 0;  // N: bits below the plane
    bool last = false;

    void value(uint32_t p) {
        int32_t magnitude = 1;
        if (!last) magnitude = static_cast<int32_t>((1u << low_bits) + (low_bits ? in.bits(low_bits) : 0));
        entries[tree_block_index(p)] = static_cast<int16_t>(in.bit() ? -magnitude : magnitude);
    }
    static bool stop() { return false; }
};

}  // namespace

static_assert(tree_block_index(0) == 0, "tree position 0 is the block's first entry");

// (coefficient block, reader): eax the block; pops 8. Entry 0 is kept.
void sub_0014A780() {
    const uint32_t block = vavodo_arg(0), reader = vavodo_arg(1);
    FilmBits in(reader);
    int16_t entries[64] = {};
    const uint32_t planes = in.bits(4);
    if (planes != 0) {
        NodeList list;
        for (uint32_t n : {16u, 96u, 176u, 7u, 11u, 15u}) list.push_back(n);
        MagnitudeCoder coder{in, entries};
        for (uint32_t plane = planes - 1; plane > 0; plane--) {
            coder.low_bits = plane;
            walk_pass(list, in, coder);
        }
        coder.low_bits = 0;
        coder.last = true;
        walk_pass(list, in, coder);
    }
    in.store();
    // Entries 1 to 63 written at once (tree position 0 is entry 0, the
    // only one the reader leaves).
    vavodo_copy_in(block + 2, entries + 1, 2 * 63);
    g_eax = block;
    vavodo_ret(8);
}
