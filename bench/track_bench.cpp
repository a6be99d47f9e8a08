// The keyed-track evaluations of the translated game: one kind-5 arc-length
// walk to the end of a 32-point curve (about 500 curve evaluations), one
// cubic four-component blend and one Vec4 subtraction, each a whole guest
// call with checks off.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/guest_window.h"
#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

namespace {

using namespace spline_track;

// Guest memory from 0x10000 up to 0x01400000: the image's code tables and
// constants, the records, the stack.
struct GuestWindow : bench_guest::RecordWindow<> {
    GuestWindow() {
        // The constants at the values of a clamped uniform cubic basis.
        const struct {
            uint32_t at;
            float v;
        } constants[] = {{0x18AC58, 0},        {0x18AC38, 1},         {0x18AC34, 0.5f},     {0x18AC50, 3},
                         {0x17057C, 2.0f / 3}, {0x170580, 0.25f},     {0x170584, 1.25f},    {0x170588, 7.0f / 12},
                         {0x17058C, 1.0f / 6}, {0x170590, 1.5f},      {0x170594, 11.0f / 12}, {0x170598, 4.5f},
                         {0x17059C, 1.75f},    {0x1705A8, 1}};
        for (const auto& c : constants) wrf(c.at, c.v);
        wrd(0x1705D0, 1e-3);
        // All four table entries, 0x1D424 to 0x1D430, lead to the same code address, so an index
        // from 0 to 3 ends in the same branch.
        for (uint32_t k = 0; k < 4; k++) wr32(0x1D424 + 4 * k, 0x1D21C);  // cubic blends
    }
    // For guest functions that take an object in ecx and one stack argument. The callee has to
    // drop the argument itself: nothing here pops it, and the stack checks after the loops count
    // on that.
    void call(vavodo_fn f, uint32_t ecx, uint32_t arg) {
        g_ecx = ecx;
        vavodo_push32(arg);
        vavodo_call(f, 0x00012345);
    }
};

void BM_ArcLengthWalkToTheEnd(benchmark::State& state) {
    GuestWindow w;
    const uint32_t table = GuestWindow::kRecords, keys = table + 4, track = 0x01100000, arc = 0x01100100;
    // The table starts with a 16-bit key count, and the keys follow four bytes after its start.
    wr16(table, 33);
    for (uint32_t i = 0; i < 33; i++) {
        const uint32_t key = keys + kPathKeyStride * i;
        wrf(key + kKeyDuration, 1.0f);
        // Key 5, for example, gets the point (5, 2, 2.5): y runs 0, 1, 2 and starts over, which
        // keeps the curve bending.
        wrf(key + kKeyValue, float(i));
        wrf(key + kKeyValue + 4, float(i % 3));
        wrf(key + kKeyValue + 8, 0.5f * float(i));
    }
    wr32(track + kArcTable, arc);
    // Arguments go on the stack last one first, so the callee sees 5, table, keys.
    g_ecx = track;
    vavodo_push32(keys);
    vavodo_push32(table);
    vavodo_push32(5);
    vavodo_call(sub_0001CA90, 0x00012345);
    // No line here writes the arc total, so it can be read only after the set-up call above.
    wrf(track + kLengthScale, rdf(arc + kArcTotal));
    for (auto _ : state) {
        // Time goes back to zero before each call, so each iteration takes the same step, the
        // track's whole length, from the same start.
        wrf(track + kTime, 0.0f);
        w.call(sub_0001D440, track, vavodo_bits(rdf(track + kTotal)));
    }
    // An argument left behind by each call would move the stack pointer by 4 bytes per iteration.
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArcLengthWalkToTheEnd);

void BM_CubicFourComponentBlend(benchmark::State& state) {
    GuestWindow w;
    const uint32_t table = GuestWindow::kRecords, keys = table + 4, track = 0x01100000;
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t key = keys + kQuatKeyStride * i;
        wrf(key + kKeyDuration, 1.0f);
        // Eight floats per key: 0 to 1.75 in the first and 0.25 to 2 in the second.
        for (uint32_t c = 0; c < 8; c++) wrf(key + kKeyValue + 4 * c, 0.25f * float(c + i));
    }
    for (auto _ : state) {
        // The track's state is written afresh each time, so each blend starts at time 0 between
        // the same two keys. The step of 0.375 stays inside the first key's duration of 1.
        wr16(track + kKind, 3);
        wr16(track + kRemaining, 0);
        wrf(track + kTime, 0.0f);
        wr32(track + kFrom, keys);
        wr32(track + kTo, keys + kQuatKeyStride);
        w.call(sub_0001D0C0, track, vavodo_bits(0.375f));
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CubicFourComponentBlend);

void BM_Vec4Subtract(benchmark::State& state) {
    GuestWindow w;
    const uint32_t a = GuestWindow::kRecords, b = a + 16, out = a + 32;
    // a becomes (0, 1.5, 3, 4.5) and b (0, -0.75, -1.5, -2.25), so a minus b is (0, 2.25, 4.5,
    // 6.75).
    for (uint32_t c = 0; c < 4; c++) {
        wrf(a + 4 * c, 1.5f * float(c));
        wrf(b + 4 * c, -0.75f * float(c));
    }
    for (auto _ : state) {
        // This call takes two stack arguments, so it can't go through GuestWindow::call, which
        // pushes one.
        g_ecx = a;
        vavodo_push32(b);
        vavodo_push32(out);
        vavodo_call(sub_0001BC10, 0x00012345);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vec4Subtract);

}  // namespace
