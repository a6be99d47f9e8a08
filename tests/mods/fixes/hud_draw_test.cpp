// The HUD draw's steps around the game's HUD and its clock; the HUD pre-pass.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "hero_hook_test.h"
#include "mods/mods_calls.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kDrawing = 0x004A8C74, kShowFlags = 0x004A559C, kGroupTable = 0x001BAAE4;
constexpr int kBody = 1000;   // the game's body in the recorded order (its fade draw)
constexpr int kStamp = 1001;  // the clock stamped, seen by the first step after it
constexpr int kProbe = 1002;  // the co-op probe's window line, seen by the first step after it

class HudDraw : public HeroHookTest {
protected:
    // The fade the body always draws, recorded in the order; its eax is the
    // body's result.
    // Made after the fixture clears the overrides.
    std::unique_ptr<FakeFn> fade_, element_;
    void SetUp() override {
        HeroHookTest::SetUp();
        fade_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
        fade_->returns_eax(0x00C0FFEE).body([](const FakeCall&) { order().push_back(kBody); });
    }
    void TearDown() override {
        fade_.reset();
        element_.reset();
        HeroHookTest::TearDown();
    }
    uint32_t draw() { return GuestCall(0x000CF450).pops(0).result(Result::Eax).run().eax; }
};

TEST_F(HudDraw, StepsRunInTheirOrderAndThePostDrawOnlyAfterAMove) {
    // The frame hook shows itself by its fall rescue asking whether the
    // extra heroes are on, the co-op probe by its first window line (a draw
    // two seconds after its first), the co-op frame driver by its netplay
    // diff.
    const int kept[] = {HERO_CALL_E3HUD_PREDRAW, HERO_CALL_HEROES_ON,    kProbe,
                        HERO_CALL_NETDIFF_FRAME, kStamp,                 HERO_CALL_COOP_HUD_PRE,
                        kBody,                   HERO_CALL_COOP_HUD_POST, HERO_CALL_E3HUD_POSTDRAW};
    set_switch("MK_COOPPROBE", "1");
    mk_dbg_tee = tmpfile();
    ASSERT_NE(mk_dbg_tee, nullptr);
    for (int moved : {0, 1}) {
        SCOPED_TRACE(moved);
        coop_probe_reset();
        coop_reset_for_tests();
        g_hero_neighbours = {};
        draw();  // the probe's clock starts
        now() += 2000;
        order().clear();
        g_hero_neighbours = {};
        g_hero_neighbours.answer[HERO_CALL_E3HUD_PREDRAW] = moved;
        mk_hud_drawn_ms = 0;
        g_hero_neighbours.probe = [](int kind) {
            static uint64_t seen_stamp;
            static size_t seen_windows;
            if (order().empty()) seen_stamp = 0, seen_windows = count_of(read_from_start(mk_dbg_tee), "[COOPCNT] window:");
            const size_t windows = count_of(read_from_start(mk_dbg_tee), "[COOPCNT] window:");
            if (windows != seen_windows) order().push_back(kProbe);
            seen_windows = windows;
            if (mk_hud_drawn_ms != seen_stamp) order().push_back(kStamp);
            seen_stamp = mk_hud_drawn_ms;
            order().push_back(kind);
        };
        {
            LogLines quiet;
            EXPECT_EQ(draw(), 0x00C0FFEEu);
        }
        std::vector<int> seen;
        for (int kind : order())
            if (std::find(std::begin(kept), std::end(kept), kind) != std::end(kept)) seen.push_back(kind);
        std::vector<int> expected(std::begin(kept), std::end(kept) - (moved ? 0 : 1));
        EXPECT_EQ(seen, expected);
    }
    fclose(mk_dbg_tee);
    mk_dbg_tee = nullptr;
}

TEST_F(HudDraw, ClockFollowsLockstepThenOnlineThenTheTickCount) {
    struct Case {
        int lockstep, online;
        uint64_t first, second;  // stamps of two draws 500 ms apart, the lockstep clock at 4000
    };
    const Case cases[] = {
        {1, 0, 1004000, 1004000},  // the lockstep clock stands still: so does the stamp
        {1, 1, 1004000, 1004000},
        {0, 1, 1004000, 1004000},
        {0, 0, 50000, 50500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lockstep * 10 + c.online);
        now() = 50000;
        g_hero_neighbours = {};
        set_switch("MK_LOCKSTEP", c.lockstep ? "1" : nullptr);
        frame_clock_reset_for_tests();
        mk_net_ms_set_for_tests(4000);
        net_set_for_tests({.role = c.online});
        draw();
        EXPECT_EQ(mk_hud_drawn_ms, c.first);
        now() += 500;
        draw();
        EXPECT_EQ(mk_hud_drawn_ms, c.second);
    }
}

TEST_F(HudDraw, WithTheDrawingByteClearEveryHostStepRunsAndTheGameDrawsNoElement) {
    const uint32_t items = heap(0x400);
    ImagePlanter().words(kGroupTable, {items, 1, 0});
    wr8(kShowFlags, 1);
    for (uint8_t drawing : {0, 1}) {
        SCOPED_TRACE(drawing);
        g_hero_neighbours = {};
        g_hero_neighbours.answer[HERO_CALL_E3HUD_PREDRAW] = 1;
        element_->calls.clear();
        wr8(kDrawing, drawing);
        draw();
        for (int kind : {HERO_CALL_E3HUD_PREDRAW, HERO_CALL_NETDIFF_FRAME,
                         HERO_CALL_COOP_HUD_PRE, HERO_CALL_COOP_HUD_POST, HERO_CALL_E3HUD_POSTDRAW})
            EXPECT_EQ(g_hero_neighbours.calls[kind], 1) << kind;
        ASSERT_EQ(element_->calls.size(), drawing ? 1u : 0u);
        if (drawing) {
            EXPECT_EQ(element_->calls[0].ecx, items);
        }
    }
}

TEST_F(HudDraw, PrePassRunsThePreHudHookThenAnswersTheGamesLevel) {
    FakeFn hero(0x000D2310, 0);
    hero.returns_eax(3).body([](const FakeCall&) { order().push_back(kBody); });
    FakeFn upgrade(0x000D25B0, 0);
    upgrade.args(2).body([](const FakeCall& c) { g_eax = c.arg(0) == 24 && c.arg(1) == 3 ? 1 : 0; });
    record_order();
    const GuestCallResult r = GuestCall(0x000CCA50).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 4u);
    EXPECT_EQ(order(), (std::vector<int>{HERO_CALL_E3HUD_PREHUD, kBody}));
}

}  // namespace
