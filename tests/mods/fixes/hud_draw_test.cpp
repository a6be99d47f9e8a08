// The HUD draw's steps around the game's HUD and its clock; the HUD pre-pass.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "gpu/hud_wide_hooks.h"
#include "hero_hook_test.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/hud/hud_state.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_hash.h"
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
constexpr int kDiff = 1003;   // the netplay memory diff the co-op frame driver calls
constexpr uint32_t kGauge3Shown = 0x004A4038;  // hidden by the alternative HUD around the game's draw

class HudDraw : public HeroHookTest {
protected:
    // The fade the body always draws, recorded in the order; its eax is the
    // body's result.
    // Made after the fixture clears the overrides.
    std::unique_ptr<FakeFn> fade_, element_;
    void SetUp() override {
        HeroHookTest::SetUp();
        coop_hud_reset_for_tests();
        fade_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
        fade_->returns_eax(0x00C0FFEE).body([](const FakeCall&) { order().push_back(kBody); });
        hud_reset_for_tests();
    }
    void TearDown() override {
        fade_.reset();
        element_.reset();
        alternative_hud(false);
        hud_reset_for_tests();
        xbox_input_reset_for_tests();
        coop_hud_reset_for_tests();
        HeroHookTest::TearDown();
    }
    uint32_t draw() { return GuestCall(0x000CF450).pops(0).result(Result::Eax).run().eax; }
    // The alternative HUD on in play (its pre-draw changes the game's HUD), or off.
    static void alternative_hud(bool on) {
        xbox_GfxSetIndex(xbox_GfxFind("e3_hud"), on ? 1 : 0);
        s_in_game.store(on ? 1 : 0);
    }
    // Gauge 3's shown byte as the game's body saw it.
    static int& body_saw_gauge3() {
        static int seen;
        return seen;
    }
};

TEST_F(HudDraw, StepsRunInTheirOrderAndThePostDrawOnlyAfterAMove) {
    // The frame hook shows itself by the select voices it gives back (a
    // select screen left 401 ms ago), the co-op probe by its first window line (a draw
    // two seconds after its first), the co-op frame driver by its netplay
    // diff; the game's body is recorded through the probe, so the stamp
    // shows before it (the co-op HUD pass around it: the next test).
    // The alternative HUD shows by gauge 3: hidden while the body draws
    // when its pre-draw moved the HUD, shown again after the post-draw.
    const int kept[] = {kProbe, kDiff, kStamp, kBody};
    netdiff_watch_for_tests([] {
        if (g_step_probe) g_step_probe(kDiff);
    });
    fade_->body([](const FakeCall&) {
        body_saw_gauge3() = rd8(kGauge3Shown);
        g_step_probe ? g_step_probe(kBody) : order().push_back(kBody);
    });
    set_switch("MK_COOPPROBE", "1");
    mk_dbg_tee = tmpfile();
    ASSERT_NE(mk_dbg_tee, nullptr);
    for (int moved : {0, 1}) {
        SCOPED_TRACE(moved);
        coop_probe_reset();
        coop_reset_for_tests();
        g_step_probe = nullptr;
        draw();  // the probe's clock starts
        now() += 2000;
        order().clear();
        g_step_probe = nullptr;
        alternative_hud(moved != 0);
        wr8(kGauge3Shown, 1);
        body_saw_gauge3() = -1;
        mk_hud_drawn_ms = 0;
        s_selv_ok = 1;
        wr32(0x006B4588, 0x52544E49);  // the interface bank ("INTR", "FACE") loaded
        wr32(0x006B458C, 0x45434146);
        s_sel_set = 1;
        s_sel_tick = now() - 401;
        g_step_probe = [](int kind) {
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
            g_step_probe(-1);  // the probe's lines so far noted
            EXPECT_EQ(draw(), 0x00C0FFEEu);
        }
        std::vector<int> seen;
        for (int kind : order())
            if (std::find(std::begin(kept), std::end(kept), kind) != std::end(kept)) seen.push_back(kind);
        EXPECT_EQ(seen, std::vector<int>(std::begin(kept), std::end(kept)));
        EXPECT_EQ(body_saw_gauge3(), moved ? 0 : 1);
        EXPECT_EQ(rd8(kGauge3Shown), 1);
        EXPECT_EQ(s_sel_set, 0);  // the frame hook gave the select voices back
    }
    fclose(mk_dbg_tee);
    mk_dbg_tee = nullptr;
}

TEST_F(HudDraw, TheCoopPassClearsTheHooksAndLendsASlotOnlyAroundTheGamesDraw) {
    // Co-op in clone mode with an extra player, the player's status shown.
    set_switch("MK_COOP", "clone");
    coop_mode_reset_for_tests();
    coop_p2 = heap(0x400);
    wr8(kShowFlags, 1);
    wr8(kDrawing, 1);
    ImagePlanter().words(kGroupTable + 12 * 2, {0x02345000, 5, 0x1B4608});
    xbox_hud_excl.on.store(1.0f);
    xbox_hud_excl_more[2].on.store(1.0f);
    xbox_hud_right.on.store(1.0f);
    xbox_hud_own_col[5].store(0x00FF00FF);
    struct Seen {
        float excl_on, more_on, right_on;
        uint32_t colour_key, table, count;
        uint8_t list_on;
    };
    static Seen seen;
    seen = {};
    fade_->body([](const FakeCall&) {
        seen = {xbox_hud_excl.on.load(), xbox_hud_excl_more[2].on.load(), xbox_hud_right.on.load(),
                xbox_hud_own_col[5].load(), rd32(kGroupTable + 24), rd32(kGroupTable + 28), rd8(kShowFlags + 2)};
    });
    draw();
    EXPECT_EQ(seen.excl_on, 0.0f);
    EXPECT_EQ(seen.more_on, 0.0f);
    EXPECT_EQ(seen.right_on, 0.0f);
    EXPECT_EQ(seen.colour_key, 0u);
    EXPECT_EQ(seen.table, coop_el_mem);  // the element block lent in list 2 for the draw
    EXPECT_NE(coop_el_mem, 0u);
    EXPECT_EQ(seen.count, 20u);
    EXPECT_EQ(seen.list_on, 1);
    EXPECT_EQ(rd32(kGroupTable + 24), 0x02345000u);  // and given back after it
    EXPECT_EQ(rd32(kGroupTable + 28), 5u);
    EXPECT_EQ(rd32(kGroupTable + 32), 0x1B4608u);
    EXPECT_EQ(rd8(kShowFlags + 2), 0);
    EXPECT_EQ(coop_sw_slot.list, -1);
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
        g_step_probe = nullptr;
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
    static int diffs;  // not per player
    netdiff_watch_for_tests([] { diffs++; });
    for (uint8_t drawing : {0, 1}) {
        SCOPED_TRACE(drawing);
        g_step_probe = nullptr;
        alternative_hud(true);
        wr8(kGauge3Shown, 1);
        body_saw_gauge3() = -1;
        fade_->body([](const FakeCall&) { body_saw_gauge3() = rd8(kGauge3Shown); });
        element_->calls.clear();
        wr8(kDrawing, drawing);
        diffs = 0;
        draw();
        EXPECT_EQ(body_saw_gauge3(), 0);   // the pre-draw ran
        EXPECT_EQ(rd8(kGauge3Shown), 1);  // and the post-draw
        EXPECT_EQ(diffs, 1);
        // The game's list, then the alternative HUD's three items in the list it borrowed.
        ASSERT_EQ(element_->calls.size(), drawing ? 4u : 0u);
        if (drawing) {
            EXPECT_EQ(element_->calls[0].ecx, items);
            for (uint32_t i = 1; i < 4; i++) EXPECT_EQ(element_->calls[i].ecx, hud_extra_block() + 220 * (i - 1));
        }
    }
}

TEST_F(HudDraw, PrePassAnswersTheGamesLevel) {
    FakeFn hero(0x000D2310, 0);
    hero.returns_eax(3).body([](const FakeCall&) { order().push_back(kBody); });
    FakeFn upgrade(0x000D25B0, 0);
    upgrade.args(2).body([](const FakeCall& c) { g_eax = c.arg(0) == 24 && c.arg(1) == 3 ? 1 : 0; });
    record_order();
    const GuestCallResult r = GuestCall(0x000CCA50).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 4u);
    EXPECT_EQ(order(), (std::vector<int>{kBody}));  // the alternative HUD's pre-HUD hook does nothing
}

}  // namespace
