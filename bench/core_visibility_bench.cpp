// The view record's visibility work per object and per triangle: the box
// test (wholly inside, straddling, outside by the bounds), the sphere test,
// the clip of a straddling triangle, and the spherical blend of the
// animation code, each a whole guest call with checks off, on a record the
// real frustum routines built.
#include <benchmark/benchmark.h>

#include "bench/guest_window.h"
#include "runtime/vavodo.h"

namespace {

// Guest memory from 0x10000 up to 0x01400000: the image's tables and
// constants, the records, the stack.
struct GuestWindow : bench_guest::RecordWindow<> {
    // Scratch layout shared by the benchmarks: the view record has 0x800 bytes before the matrix,
    // and each benchmark lays its own inputs and outputs from kBox on.
    static constexpr uint32_t kView = kRecords, kMatrix = kRecords + 0x800, kBox = kRecords + 0x900;
    GuestWindow() {
        const uint32_t tables[][2] = {{0x184A6C, 6}, {0x184A88, 18}, {0x184AD0, 24}, {0x184B30, 24}};
        const uint32_t words[] = {1, 2, 2, 0, 0, 1,                                                // axis pairs
                                  0, 2, 1, 4, 5, 6, 0, 7, 3, 1, 2, 6, 0, 1, 5, 3, 6, 2,          // planes
                                  0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7,
                                  0, 4, 0, 3, 0, 5, 0, 2, 1, 4, 1, 3, 1, 5, 1, 2, 2, 4, 4, 3, 3, 5, 5, 2};
        // One index runs on through all four tables, so the counts 6 + 18 + 24 + 24 must equal the
        // 72 entries of words, in the same order.
        uint32_t w = 0;
        for (const auto& t : tables)
            for (uint32_t i = 0; i < t[1]; i++) wr32(t[0] + 4 * i, words[w++]);
        // The corners of a unit cube, with bit 0 of j as x, bit 1 as y and bit 2 as z: j = 5 gives
        // (1, 0, 1, 1).
        for (uint32_t j = 0; j < 8; j++) put4(0x1D8020 + 16 * j, float(j & 1), float(j >> 1 & 1), float(j >> 2 & 1), 1);
        const struct {
            uint32_t at;
            float v;
        } constants[] = {{0x184A68, 3e30f},  {0x184A64, -3e30f}, {0x17AFE4, 1.0f / 1024}, {0x1850F4, -1.0f / 1024},
                         {0x1850F8, 1e-10f}, {0x18AC58, 0},      {0x18AC38, 1},           {0x170334, -1},
                         {0x18AC34, 0.5f},   {0x170B48, 0},      {0x17247C, 1e-3f}};
        for (const auto& c : constants) wrf(c.at, c.v);
        // A 90-degree frustum from 1 to 64, turned and moved into the world.
        call4(sub_000F6630, kView, {vavodo_bits(1.5707964f), vavodo_bits(1.0f), vavodo_bits(1.0f), vavodo_bits(64.0f)});
        // Rows are the view's x, depth and z axes in world space, then its position. The axes are
        // orthonormal, so distances stay the same. world_point holds a copy that must match, or
        // its points land elsewhere in the frustum.
        const float m[16] = {0.6f, 0.48f, 0.64f, 0, -0.8f, 0.36f, 0.48f, 0, 0, -0.8f, 0.6f, 0, 10, 20, 30, 1};
        for (uint32_t i = 0; i < 16; i++) wrf(kMatrix + 4 * i, m[i]);
        // Has to follow the build of the frustum, as it places that finished record in the world;
        // the tests afterwards take world coordinates.
        g_ecx = kView;
        vavodo_push32(kMatrix);
        vavodo_call(sub_000F79A0, 0x00012345);
    }
    static void put4(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    // Arguments are raw 32-bit words, so a float has to go through vavodo_bits or it would be
    // converted to an integer.
    static void call4(vavodo_fn f, uint32_t ecx, std::initializer_list<uint32_t> args) {
        g_ecx = ecx;
        vavodo_call_args(f, 0x00012345, args);
    }
    // A world point at view-space (x, depth, z).
    static void world_point(uint32_t at, float x, float depth, float z) {
        // For example, view-space (0, 20, 0) becomes 20 * (-0.8, 0.36, 0.48) + (10, 20, 30) = (-6,
        // 27.2, 39.6).
        const float m[16] = {0.6f, 0.48f, 0.64f, 0, -0.8f, 0.36f, 0.48f, 0, 0, -0.8f, 0.6f, 0, 10, 20, 30, 1};
        for (int c = 0; c < 3; c++) wrf(at + 4 * c, x * m[c] + depth * m[4 + c] + z * m[8 + c] + m[12 + c]);
        wrf(at + 12, 1);
    }
};

// Expects 2 for a box wholly inside, 1 for straddling and 0 for outside. The box is aligned to the
// world's axes, not the view's, so seen from the view it is a turned cube reaching up to 1.73 *
// half from its centre.
void box_bench(benchmark::State& state, float cx, float depth, float half, uint32_t want) {
    GuestWindow w;
    const uint32_t lo = GuestWindow::kBox, hi = lo + 16, outcode = lo + 32, centre = lo + 48;
    GuestWindow::world_point(centre, cx, depth, 0);
    for (int c = 0; c < 3; c++) {
        wrf(lo + 4 * c, rdf(centre + 4 * c) - half);
        wrf(hi + 4 * c, rdf(centre + 4 * c) + half);
    }
    uint32_t result = 0;
    for (auto _ : state) {
        GuestWindow::call4(sub_000F79C0_gen, GuestWindow::kView, {lo, hi, outcode});
        result = g_eax;
    }
    // A call that left the stack unbalanced would shift g_esp on every pass, so one check after
    // the loop is enough and stays out of the timing.
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    if (result != want) state.SkipWithError("unexpected classification");
    state.SetItemsProcessed(state.iterations());
}

// At 90 degrees the frustum is as wide to each side as it is deep. At depth 20 the first box is
// far from every plane, while the second, at x = 20, is centred on a side plane. The third lies
// near world x = -390, and the frustum reaches down only to 10 - 0.6 * 64 - 0.8 * 64 = -79.6.
void BM_BoxInside(benchmark::State& state) { box_bench(state, 0, 20, 1, 2); }
void BM_BoxStraddling(benchmark::State& state) { box_bench(state, 20, 20, 2, 1); }
void BM_BoxOutsideByBounds(benchmark::State& state) { box_bench(state, 0, 500, 1, 0); }
BENCHMARK(BM_BoxInside);
BENCHMARK(BM_BoxStraddling);
BENCHMARK(BM_BoxOutsideByBounds);

void BM_Sphere(benchmark::State& state) {
    GuestWindow w;
    const uint32_t centre = GuestWindow::kBox;
    GuestWindow::world_point(centre, 3, 20, -2);
    // Wholly inside: the nearest side plane is (20 - 3) / 1.414 = 12 units from the centre,
    // against a radius of 2.
    for (auto _ : state) GuestWindow::call4(sub_000F7690, GuestWindow::kView, {centre, vavodo_bits(2.0f)});
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    // Only the low byte is compared, so the upper bits of g_eax do not matter.
    if ((g_eax & 0xFF) != 1) state.SkipWithError("sphere rejected");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sphere);

void BM_ClipStraddlingTriangle(benchmark::State& state) {
    GuestWindow w;
    const uint32_t list = GuestWindow::kBox, cut = list + 0x100;
    uint32_t left = 0;
    for (auto _ : state) {
        // The corners are written anew on each pass, so every call clips the same triangle
        // whatever the last one left in the list; the figure includes these writes.
        GuestWindow::world_point(list, 0, 0.5f, 0);  // before the near plane
        GuestWindow::world_point(list + 16, 3, 10, 0);
        GuestWindow::world_point(list + 32, -3, 10, 1);
        GuestWindow::call4(sub_000F7DD0, GuestWindow::kView, {3, list, cut});
        left = g_eax;
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    // One corner at depth 0.5 is cut off by the near plane at 1. The two corners at depth 10 stay
    // and the two cut edges add a point each, which makes 4.
    if (left != 4) state.SkipWithError("unexpected clip");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClipStraddlingTriangle);

void BM_SphericalBlend(benchmark::State& state) {
    GuestWindow w;
    const uint32_t a = GuestWindow::kBox, b = a + 16, out = a + 32;
    // The two rotations have a dot product of 0.253, about 75 degrees apart as four-vectors, so
    // they are neither nearly equal nor opposed. The blended value is not checked, only the stack.
    GuestWindow::put4(a, 0.1f, -0.7f, 0.3f, 0.6f);
    GuestWindow::put4(b, -0.45f, 0.2f, 0.8f, 0.33f);
    for (auto _ : state) {
        vavodo_call_cdecl(sub_000F8680, 0x00012345, {a, b, vavodo_bits(0.375f), out});
        benchmark::DoNotOptimize(rdf(out));
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphericalBlend);

}  // namespace
