// The debris piece pool: built at level start, a piece taken for every
// spawn (the oldest recycled once all are in use), finished pieces handed
// back, the per-frame world and view passes and the push that keeps
// overlapping pieces apart.
#include "guest/characters/debris_pool.h"

#include <cmath>

#include "runtime/vavodo.h"

using namespace debris_pool;

namespace {
const uint32_t kListWords[6] = {kActive, kActive + 4, kActive + 8, kFree, kFree + 4, kFree + 8};
const uint32_t kWalkBound = 4 * kEntries;  // a list never holds more than the pool

uint32_t pool_block(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

void advance_clock(double dt) { wrf(kClock, vavodo_f32(double(rdf(kClock)) + dt)); }

void add_taken(int32_t n) { wr32(kTaken, static_cast<uint32_t>(static_cast<int32_t>(rd32(kTaken)) + n)); }

// The release: only a node found in a non-empty active list goes back.
void release(uint32_t node, uint32_t ra) {
    if (static_cast<int32_t>(rd32(kActive)) <= 0 || node == 0) return;
    g_ecx = kActive;
    vavodo_call_args(sub_000D0970, ra, {node});
    if (g_eax == 0) return;
    g_ecx = kActive;
    vavodo_call_args(sub_000D0AB0, ra + 1, {node});
    g_ecx = kFree;
    vavodo_call_args(sub_000D09D0, ra + 2, {node});
    add_taken(-1);
}

template <typename Step>
void each_active(Step step) {
    uint32_t next = 0, n = 0;
    for (uint32_t node = rd32(kActive + kListHead); node != 0 && n < kWalkBound; node = next, n++) {
        next = rd32(node + kNodeNext);
        step(node);
    }
}
}  // namespace

// Level start: up to 128 entries in the free list; a refused piece or node
// leaves that entry out; pops 0.
void sub_00088290() {
    wr32(kClock, 0);
    wr32(kTaken, 0);
    for (uint32_t at : kListWords) wr32(at, 0);
    for (uint32_t i = 0; i < kEntries; i++) {
        const uint32_t piece = pool_block(kPieceBytes, 0x00088291);
        if (piece == 0) continue;
        const uint32_t node = pool_block(kNodeBytes, 0x00088292);
        if (node == 0) {
            VAVODO_LOG_ONCE("[DEBRIS] no pool node for debris piece %08X\n", piece);
            continue;
        }
        g_ecx = node;
        vavodo_call(sub_000EB600, 0x00088293);
        wr32(node + kNodePiece, piece);
        g_ecx = kFree;
        vavodo_call_args(sub_000D09D0, 0x00088294, {node});
    }
    vavodo_ret();
}

void sub_00088320() { vavodo_jump(sub_00088290); }

// A free entry taken into the active list; with 128 active the oldest one
// young enough to recycle is handed back first; eax the node, or 0 when
// none can be taken; pops 0.
void sub_00088150() {
    if (static_cast<int32_t>(rd32(kActive)) > static_cast<int32_t>(kEntries) - 1) {
        uint32_t oldest = 0;
        double oldest_birth = 0;
        const double limit = rdf(kRecycleAge);
        each_active([&](uint32_t node) {
            const double birth = rdf(node + kNodeBirth);
            if (birth < limit && (oldest == 0 || birth < oldest_birth)) {
                oldest = node;
                oldest_birth = birth;
            }
        });
        if (oldest == 0) {
            g_eax = 0;
            vavodo_ret();
            return;
        }
        vavodo_call_cdecl(sub_00088110, 0x00088151, {oldest});
    }
    g_ecx = kFree;
    vavodo_call(sub_000D0990, 0x00088152);
    const uint32_t node = g_eax;
    if (node == 0) {
        // A pool that lost entries at level start runs dry before 128.
        VAVODO_LOG_ONCE("[DEBRIS] no free debris entry\n");
        g_eax = 0;
        vavodo_ret();
        return;
    }
    g_ecx = kActive;
    vavodo_call_args(sub_000D09D0, 0x00088153, {node});
    add_taken(1);
    g_eax = node;
    vavodo_ret();
}

// (node): handed back to the free list when it is active; caller pops.
void sub_00088110() {
    release(vavodo_arg(0), 0x00088111);
    vavodo_ret();
}

// (a): a piece taken, stamped with the clock and set up at a; nothing when
// no entry can be taken; caller pops.
void sub_00088250() {
    const uint32_t a = vavodo_arg(0);
    vavodo_call(sub_00088150, 0x00088251);
    const uint32_t node = g_eax;
    if (node == 0) {
        vavodo_ret();
        return;
    }
    wr32(node + kNodeBirth, rd32(kClock));
    const uint32_t piece = rd32(node + kNodePiece);
    if (piece != 0) {
        g_ecx = piece;
        vavodo_call(sub_000DBC80, 0x00088252);
        g_ecx = piece;
        vavodo_call_args(sub_000DBE40, 0x00088253, {a});
    }
    vavodo_ret();
}

// (dt): the world pass: the clock, the separation, every active piece
// stepped and the finished ones handed back; caller pops.
void sub_000881C0() {
    const uint32_t dt = vavodo_arg(0);
    advance_clock(vavodo_argf(0));
    vavodo_call_cdecl(sub_00087E80, 0x000881C1, {dt});
    each_active([&](uint32_t node) {
        const uint32_t piece = rd32(node + kNodePiece);
        g_ecx = piece;
        vavodo_call_args(sub_000DD1C0, 0x000881C2, {dt});
        if (rd8(piece + kPieceFinished) != 0) release(node, 0x000881C3);
    });
    vavodo_ret();
}

// (dt): the clock, every centre brought up to date, then every ordered
// pair of pieces closer than R pushed apart about their scaled sum;
// caller pops.
void sub_00087E80() {
    advance_clock(vavodo_argf(0));
    each_active([](uint32_t node) {
        g_ecx = rd32(node + kNodePiece);
        vavodo_call(sub_000DCE40, 0x00087E81);
    });
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(16, 16);
    each_active([&](uint32_t a) {
        each_active([&](uint32_t b) {
            if (b == a) return;
            const uint32_t pa = rd32(a + kNodePiece), pb = rd32(b + kNodePiece);
            const uint32_t ca = pa + kPieceCentre, cb = pb + kPieceCentre;
            const double r = rdf(kSeparation), h = rdf(kShare);
            double d2 = 0;
            for (uint32_t k = 0; k < 12; k += 4) {
                const double d = double(rdf(cb + k)) - double(rdf(ca + k));
                d2 += d * d;
            }
            const double overlap = std::sqrt(d2) - r;
            if (!(overlap < rdf(kOverlapFloor))) return;
            double depth = -overlap;
            if (depth > r * h) depth = r * h;
            for (uint32_t k = 0; k < 16; k += 4)
                wrf(m + k, vavodo_f32((double(rdf(ca + k)) + double(rdf(cb + k))) * h));
            const uint32_t depth_bits = vavodo_bits(vavodo_f32(depth));
            g_ecx = pa;
            vavodo_call_args(sub_000DCB90, 0x00087E82, {m, depth_bits});
            g_ecx = pa;
            vavodo_call(sub_000DCE40, 0x00087E83);
            g_ecx = pb;
            vavodo_call_args(sub_000DCB90, 0x00087E84, {m, depth_bits});
            g_ecx = pb;
            vavodo_call(sub_000DCE40, 0x00087E85);
        });
    });
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (dt): the view pass: the clock and every active piece's view step;
// caller pops.
void sub_000880D0() {
    const uint32_t dt = vavodo_arg(0);
    advance_clock(vavodo_argf(0));
    each_active([&](uint32_t node) {
        g_ecx = rd32(node + kNodePiece);
        vavodo_call_args(sub_0009D3B0, 0x000880D1, {dt});
    });
    vavodo_ret();
}
