// The residue block: 64 pixel differences coded by bit planes over the
// coefficients' tree, each refined bit by bit in later planes, the reader
// ending right after a given number of events; added to the prediction
// block with 8-bit wrap.
#include "guest/film/film_bits.h"
#include "guest/film/tree_walk.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

struct ResidueCoder {
    FilmBits& in;
    uint8_t (&values)[64];
    uint32_t limit;
    uint8_t plane = 0;  // B, a signed byte
    uint8_t significant[64] = {};
    uint32_t significant_count = 0, events = 0;
    bool stopped = false;

    void event() {
        if (events++ == limit) stopped = true;
    }
    void value(uint32_t p) {
        if (significant_count < 64) significant[significant_count++] = static_cast<uint8_t>(p);
        values[p] = in.bit() ? static_cast<uint8_t>(0u - plane) : plane;
        event();
    }
    bool stop() const { return stopped; }
    void refine() {
        for (uint32_t k = 0; k < significant_count && !stopped; k++) {
            if (!in.bit()) continue;
            uint8_t& v = values[significant[k]];
            v = static_cast<int8_t>(v) >= 0 ? static_cast<uint8_t>(v + plane) : static_cast<uint8_t>(v - plane);
            event();
        }
    }
};

}  // namespace

// (residue buffer, reader, event limit): caller pops. The buffer in tree
// order.
void sub_0014B0A0() {
    const uint32_t buffer = vavodo_arg(0), reader = vavodo_arg(1), limit = vavodo_arg(2);
    FilmBits in(reader);
    uint8_t values[64] = {};
    ResidueCoder coder{in, values, limit};
    const uint32_t e = in.bits(3);
    coder.plane = static_cast<uint8_t>(1u << e);
    NodeList list;
    for (uint32_t n : {16u, 96u, 176u, 2u}) list.push_back(n);
    for (uint32_t pass = 0; pass <= e && !coder.stopped; pass++) {
        coder.refine();
        if (coder.stopped) break;
        walk_pass(list, in, coder);
        coder.plane = static_cast<uint8_t>(static_cast<int8_t>(coder.plane) >> 1);
    }
    in.store();
    for (uint32_t p = 0; p < 64; p++) wr8(buffer + p, values[p]);
    vavodo_ret();
}

// eax event limit, ecx reader, edx pitch, esi prediction block, edi
// destination: the prediction plus the differences, wrapping.
void sub_0014B5A0() {
    const uint32_t limit = g_eax, reader = g_ecx, pitch = g_edx, prediction = g_esi, dest = g_edi;
    const uint32_t mark = g_esp;
    const uint32_t residue = vavodo_locals(64, 4);
    vavodo_call_cdecl(sub_0014B0A0, 0x0014B5A1, {residue, reader, limit});
    for (uint32_t p = 0; p < 64; p++) {
        const uint32_t at = tree_block_index(p), r = at / 8, c = at % 8;
        wr8(dest + r * pitch + c, rd8(prediction + at) + rd8(residue + p));
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
