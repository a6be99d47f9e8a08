// The cost of the player context: a wrapped method with co-op off against
// its bare body (what every wrapped call pays when nobody plays with player
// 1), an entry and a leave of an extra player's context with the hero
// record area, and a switch of the live slot and back.
#include <benchmark/benchmark.h>

#include "bench/guest_window.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "runtime/vavodo.h"

namespace {

// Guest memory from 0x10000 up to 0x01400000: the player globals, the hero
// records and two characters among the records.
struct GuestWindow : bench_guest::RecordWindow<> {
    static constexpr uint32_t kPlayer1 = kRecords, kPlayer2 = kRecords + 0x1000;
    static constexpr uint32_t kPlayerPtr = 0x0043B15C, kRecordArea = 0x004AB598 + 840;
    GuestWindow() {
        wr32(kPlayerPtr, kPlayer1);
        for (uint32_t i = 0; i < 840; i += 4) wr32(kRecordArea + i, i);
    }
    ~GuestWindow() {
        coop_p2 = 0;
        coop_rec_addr = 0;
        coop_slot_set(0);
    }
};

// The renderable block's address: a member of the wrapper family, whose
// body only adds to `this`.
constexpr uint32_t kRenderableBlock = 0x000524E0;

void run_member(benchmark::State& state, vavodo_fn f) {
    GuestWindow w;
    for (auto _ : state) {
        g_ecx = GuestWindow::kPlayer1;
        vavodo_call(f, 0x00012345);
        benchmark::DoNotOptimize(g_eax);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    if (g_eax != GuestWindow::kPlayer1 + 0xF0) state.SkipWithError("unexpected result");
    state.SetItemsProcessed(state.iterations());
}

void BM_WrappedMemberCoopOff(benchmark::State& state) {
    run_member(state, sub_000524E0);
}
BENCHMARK(BM_WrappedMemberCoopOff);

void BM_BareMemberBody(benchmark::State& state) {
    run_member(state, sub_000524E0_gen);
}
BENCHMARK(BM_BareMemberBody);

void BM_EnterAndLeaveWithRecordArea(benchmark::State& state) {
    GuestWindow w;
    coop_p2 = GuestWindow::kPlayer2;
    coop_rec_addr = GuestWindow::kRecordArea;
    for (auto _ : state) {
        if (!coop_enter_ctx_in()) {
            state.SkipWithError("entry refused");
            break;
        }
        coop_leave_in();
    }
    if (rd32(GuestWindow::kPlayerPtr) != GuestWindow::kPlayer1) state.SkipWithError("player 1's bytes not back");
    state.SetBytesProcessed(2 * state.iterations() * (2 * (coop_blk_image_bytes() + kCoopRecordBytes)));
}
BENCHMARK(BM_EnterAndLeaveWithRecordArea);

void BM_SlotSwitchAndBack(benchmark::State& state) {
    coop_slot_ctor();
    for (auto _ : state) {
        coop_slot_set(1);
        coop_slot_set(0);
    }
    if (coop_slot_cur != 0) state.SkipWithError("slot 0 not live");
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_SlotSwitchAndBack);

}  // namespace
