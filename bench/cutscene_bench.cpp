// The cutscene player's frame update of the translated game, a whole guest
// call with checks off: one player with ten present cast members (each
// through the real cast step and walk controller, its character's facing
// slot naming the turn step, which returns at once for a member that does
// not turn), its field-of-view and fade tracks moving between keys, no
// effects, objects or lights.
#include <benchmark/benchmark.h>

#include "bench/guest_window.h"
#include "guest/objects/cutscene_layout.h"
#include "guest/objects/spline_track.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"

namespace {

using namespace cutscene;
using namespace spline_track;

// Guest memory from 0x10000 up to 0x01400000: the image's constants, the
// player records, the key tables, the stack.
struct GuestWindow : bench_guest::RecordWindow<> {
    GuestWindow() {
        // The facing slot's code address reaches its routine through the table.
        vavodo_bind_program();
        wrf(0x18AC38, 1.0f);
        wrf(0x18AC58, 0.0f);
        wrf(0x001702FC, 0.01f);
    }
    ~GuestWindow() {
        vavodo_set_table(nullptr, 0);
    }
};

// A scalar track on two keys long enough that the benchmark never ends them.
void scalar_track(uint32_t track, uint32_t table, float from, float to) {
    wr16(table + kTableCount, 2);
    const uint32_t keys = table + kTableKeys;
    wrf(keys + kKeyDuration, 0.0f);
    wrf(keys + kKeyValue, from);
    wrf(keys + kScalarKeyStride + kKeyDuration, 1.0e9f);
    wrf(keys + kScalarKeyStride + kKeyValue, to);
    g_ecx = track;
    vavodo_push32(keys);
    vavodo_push32(table);
    vavodo_call(sub_0001CA60, 0x00012345);
}

void BM_FrameUpdateTenCastMembers(benchmark::State& state) {
    GuestWindow w;
    const uint32_t o = object(0);
    wr32(o + kState, kPlaying);
    wrf(o + kWaitClock, 0.5f);
    scalar_track(o + kFovTrack, GuestWindow::kRecords, 45.0f, 60.0f);
    scalar_track(o + kFadeTrack, GuestWindow::kRecords + 0x100, 0.0f, 1.0f);
    wr32(o + kThirdMode, 1);
    wr32(o + kCastCount, 10);
    const uint32_t vtable = GuestWindow::kRecords + 0x800;
    wr32(vtable + 0xD4, 0x0001C770);
    for (uint32_t i = 0; i < 10; i++) {
        const uint32_t e = o + kCastTable + kCastSize * i;
        const uint32_t character = GuestWindow::kRecords + 0x1000 + 0x100 * i;
        wr32(character, vtable);
        wr32(e + kCastFlags, 0x4B);  // present, position and rotation idle
        wr32(e + kCastId, 100 + i);
        wr32(e + kCastObject, character);
        wr32(e + kCastWalk + kWalkObject, character);
    }
    for (auto _ : state) {
        g_ecx = o;
        vavodo_push32(vavodo_bits(1.0f / 60));
        vavodo_call(sub_00019FF0, 0x00012345);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameUpdateTenCastMembers);

}  // namespace
