// The animation and cloth routines of the translated game, each a whole
// guest call: the rotation key sampler over a 16-key track with a time that
// advances (the same or the next segment, the common case), the cloth step
// of a 10 x 10 patch of kind 0 with its 502 springs, and the draw of that
// patch (its view test and indexed draw stand-ins reached through checked
// calls, the only way to put them in place; the figure includes that path).
#include <benchmark/benchmark.h>

#include "bench/guest_window.h"
#include "guest/vecmath/cloth_layout.h"
#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"

namespace {

// Guest memory from 0x10000 up to 0x03000000: the image's constants and
// module globals, the records, the stack.
struct GuestWindow : bench_guest::RecordWindow<0x02FF0000, 0x02F00000> {
    uint32_t next = kRecords;
    GuestWindow() {
        wrf(0x170330, 1.0f / 32768);
        wrf(0x170334, -1.0f);
        wrf(0x18AC38, 1.0f);
        wrf(0x18AC58, 0.0f);
        wrf(0x18AC68, 0.1f);
        wrf(0x1705E0, 0.99f);
        wrf(0x1705E4, 0.04f);
        wrf(0x18D228, 1.0f);
        wrf(0x18D230, -9.8f);
        for (uint32_t k = 0; k < 21; k++) wrf(cloth::kDampingRow + 4 * k, k < 18 ? 0.05f + 0.01f * k : 1.0f);
    }
    ~GuestWindow() {
        vavodo_test_overrides_clear();
        g_vavodo_checked = 0;
    }
    uint32_t alloc(uint32_t n) {
        const uint32_t at = next;
        next += (n + 15) & ~15u;
        return at;
    }
};

void BM_RotationKeySampler(benchmark::State& state) {
    GuestWindow w;
    const uint32_t out = w.alloc(16), keys = w.alloc(16 * 8), cursor = w.alloc(4);
    for (uint32_t k = 0; k < 16; k++) {
        wr16(keys + 8 * k, static_cast<uint16_t>(100 * k));
        wr16(keys + 8 * k + 2, static_cast<uint16_t>(1000 * k));
        wr16(keys + 8 * k + 4, static_cast<uint16_t>(-700 * static_cast<int>(k)));
        wr16(keys + 8 * k + 6, 3000);
    }
    wr8(cursor, 1);
    uint32_t t = 0;
    for (auto _ : state) {
        t = (t + 7) % 1700;
        // (out, t, end, keys, count, loop, cursor), pushed last to first.
        for (uint32_t a : {cursor, 1u, 16u, keys, 1700u, t, out}) vavodo_push32(a);
        vavodo_call(sub_00018270, 0x00012345);
        g_esp += 28;
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}

// A 10 x 10 patch of kind 0 laid out as the generator lays it: a flat grid
// with its corners pinned and the 502 springs in the generator's order.
uint32_t make_patch(GuestWindow& w) {
    const uint32_t array = w.alloc(64);
    wr32(cloth::kPatchArray, array);
    wr32(cloth::kPatchCount, 1);
    const uint32_t p = w.alloc(100 * 84), s = w.alloc(512 * 32);
    wr32(array + cloth::kParticles, p);
    wr32(array + cloth::kSprings, s);
    wr32(array + cloth::kColumns, 10);
    wr32(array + cloth::kRows, 10);
    for (int32_t i = 0; i < 10; i++) {
        for (int32_t j = 0; j < 10; j++) {
            const uint32_t q = cloth::particle(p, 10, i, j);
            wrf(q, float(i));
            wrf(q + 4, -float(j));
            wrf(q + 12, 1.0f);
            wrf(q + 0x1C, 1.0f);
            wrf(q + 0x2C, 1.0f);
            wrf(q + cloth::kU, i / 9.0f);
            wrf(q + cloth::kV, j / 9.0f);
            wrf(q + cloth::kMass, 1.0f);
            wr32(q + cloth::kPinned, (i == 0 || i == 9) && (j == 0 || j == 9));
        }
    }
    // 502 springs: the structural, shear and bend pairs of a 9 x 9 grid.
    uint32_t n = 0;
    auto spring = [&](int32_t ai, int32_t aj, int32_t bi, int32_t bj, uint32_t kind) {
        const uint32_t r = s + 32 * n++;
        wr32(r, cloth::particle(p, 10, ai, aj));
        wr32(r + 4, cloth::particle(p, 10, bi, bj));
        wr32(r + cloth::kSpringKind, kind);
        const float len = kind == 1 ? 1.41421356f : kind == 2 ? 2.0f : 1.0f;
        wrf(r + cloth::kRestLength, len);
        wrf(r + cloth::kFactor, 1.0f);
    };
    for (int32_t i = 0; i < 10; i++)
        for (int32_t j = 0; j < 10; j++) {
            if (i < 9) spring(i, j, i + 1, j, 0);
            if (j < 9) spring(i, j, i, j + 1, 0);
        }
    for (int32_t i = 0; i < 9; i++)
        for (int32_t j = 0; j < 9; j++) {
            spring(i, j, i + 1, j + 1, 1);
            spring(i, j + 1, i + 1, j, 1);
        }
    for (int32_t i = 0; i < 10; i++)
        for (int32_t j = 0; j < 10; j++) {
            if (i < 8) spring(i, j, i + 2, j, 2);
            if (j < 8) spring(i, j, i, j + 2, 2);
        }
    wr32(array + cloth::kSpringCount, n);
    return array;
}

void BM_ClothStep(benchmark::State& state) {
    GuestWindow w;
    const uint32_t patch = make_patch(w);
    if (rd32(patch + cloth::kSpringCount) != 502) state.SkipWithError("not 502 springs");
    for (auto _ : state) {
        g_ecx = patch;
        vavodo_push32(vavodo_bits(1.0f / 60));
        vavodo_call(sub_0001DAC0, 0x00012345);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}

void box_in_view() {
    g_eax = 1;
    vavodo_ret(12);
}

void indexed_draw() {
    vavodo_ret(20);
}

void BM_ClothPatchDraw(benchmark::State& state) {
    GuestWindow w;
    const uint32_t patch = make_patch(w), view = w.alloc(256);
    vavodo_abi_bind(vavodo_program_abi(), vavodo_program_abi_count());
    g_vavodo_checked = 1;
    vavodo_test_override_set(0x000F79C0, box_in_view);
    vavodo_test_override_set(0x00118300, indexed_draw);
    for (auto _ : state) {
        g_ecx = patch;
        vavodo_push32(view);
        vavodo_call(sub_0001E760, 0x00012345);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RotationKeySampler);
BENCHMARK(BM_ClothStep);
BENCHMARK(BM_ClothPatchDraw);
