// The player and world update overrides: player 1's step between his hooks
// in every mode, one step per extra player in slot order and slot 0 live
// after, the port word under MK_COOP_P1ON2, the gate lines' seconds, the
// draw-bit lookup, and player 1's camera put back only over the camera the
// view step put there (a level start's own camera stays).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "mods/coop/coop_wrap.h"
#include "mods/net/net_state.h"
#include "player_step_bench.h"
#include "step_recorder.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "world_bench.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

struct HookSeen {
    int post;
    uint32_t self, fn;
};
std::vector<HookSeen>& hooks_seen() {
    static std::vector<HookSeen> v;
    return v;
}

class PlayerUpdate : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        record_steps();
        p1_ = plant_character(10.0f, 20.0f, 1);
        wr32(kPlayer, p1_);
        wr32(kPort, 7);
        body_ = std::make_unique<PlayerBodyFakes>(guest_ram(0x100), guest_ram(0x400));
    }
    void TearDown() override {
        body_.reset();
        CoopTest::TearDown();
    }
    // The phases and player 1's hooks recorded (again after a reset).
    static void record_steps() {
        StepRecorder::install();
        hooks_seen().clear();
        coop_hook_probe = [](int post, uint32_t self, uint32_t fn) { hooks_seen().push_back({post, self, fn}); };
    }
    void update(float dt = 0.125f) {
        GuestCall(0x0009C380).args({vavodo_bits(dt)}).pops(0).result(Result::None).run();
    }
    // The slots whose step ran, in order (one first phase per step).
    static std::vector<int> stepped() {
        std::vector<int> v;
        for (const PhaseCall& c : StepRecorder::calls())
            if (c.name == "floor_follow") v.push_back(c.slot);
        return v;
    }

    uint32_t p1_ = 0;
    std::unique_ptr<PlayerBodyFakes> body_;
};

TEST_F(PlayerUpdate, EdgeCases) {
    struct Case {
        const char* name;
        int mode, players;
        bool player2, p1on2;
        uint32_t port_set_by_step;  // 0 leaves it
        std::vector<int> stepped;
        uint32_t port_in_step, port_after;
        size_t gate_lines;
    };
    const Case cases[] = {
        {"co-op off", 0, 4, true, false, 0, {}, 7, 7, 0},
        {"ally with 4 configured", 2, 4, true, false, 0, {0}, 7, 7, 1},
        {"on with 3 configured", 1, 3, false, false, 0, {0}, 7, 7, 0},
        {"clone with 4", 3, 4, true, false, 0, {0, 1, 2}, 7, 7, 1},
        {"clone with 2", 3, 2, true, false, 0, {0}, 7, 7, 1},
        {"P1ON2 without player 2", 3, 2, false, true, 0, {0}, 7, 7, 0},
        {"P1ON2: the port back", 3, 2, true, true, 5, {0}, 1, 7, 1},
        {"the step's own port write kept", 3, 2, true, false, 5, {0}, 7, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_reset_for_tests();
        record_steps();
        body_->seen.clear();
        set_coop_mode(c.mode);
        set_players(c.players);
        set_switch("MK_COOP_P1ON2", c.p1on2 ? "1" : nullptr);
        if (c.player2) take_by_hand(0, plant_character(11.0f, 20.0f, 1));
        wr32(kPort, 7);
        const uint32_t write = c.port_set_by_step;
        static uint32_t s_write;
        s_write = write;
        body_->during = [] {
            if (s_write) wr32(kPort, s_write);
        };
        now() += 5000;  // a new second for the gate line
        LogLines log;
        update();
        const std::string text = log.text();

        ASSERT_EQ(body_->seen.size(), 1u) << "player 1's step only: the extra steps are stand-ins";
        const PlayerStepSeen& s = body_->seen[0];
        EXPECT_EQ(s.player, p1_);
        EXPECT_EQ(s.slot, 0);
        EXPECT_EQ(s.context, 0);
        EXPECT_EQ(s.hooks, 1) << "inside player 1's hook frame";
        EXPECT_EQ(s.dt, 0.125f);
        EXPECT_EQ(s.port, c.port_in_step);
        EXPECT_EQ(rd32(kPort), c.port_after);
        ASSERT_EQ(hooks_seen().size(), 2u);
        EXPECT_EQ(hooks_seen()[0].post, 0);
        EXPECT_EQ(hooks_seen()[0].self, p1_);
        EXPECT_EQ(hooks_seen()[0].fn, 0x0009C380u);
        EXPECT_EQ(hooks_seen()[1].post, 1);
        EXPECT_EQ(coop_p1d, 0);

        EXPECT_EQ(stepped(), c.stepped);
        EXPECT_EQ(coop_slot_cur, 0) << "slot 0 live after the loop";
        EXPECT_EQ(vavodo_test::count_of(text, "[COOPGATE] P1 step: dt 0.1250"), c.gate_lines) << text;
    }
}

TEST_F(PlayerUpdate, GateLinesKeepASecondPerIndex) {
    wr8(0x0043B1B4, 3);
    wrf(0x001B0C44, 1.5f);
    wrf(0x0043B1B8, 2.25f);
    wrf(0x001B0C48, -0.5f);
    wrf(0x0043B194, 4.0f);
    wr8(0x0043B1C0, 1);
    wr32(kPlayer, 0x80001000);
    wr32(kPort, 2);
    wrf(g_esp + 4, 0.0625f);  // the step's time argument
    const std::string line =
        "[COOPGATE] P2 step: dt 0.0625  43B1B4 3  1B0C44 1.500  43B1B8 2.250  1B0C48 -0.500  43B194 4.000  "
        "43B1C0 1  player 80001000 port 2\n";
    struct Step {
        uint64_t advance;
        int index;
        size_t p1_lines, p2_lines;
    };
    // Three extra players in one frame share index 2; player 1's is its own.
    const Step steps[] = {
        {0, 2, 0, 1}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 1, 1, 0}, {999, 2, 0, 0},
        {0, 1, 0, 0}, {1, 2, 0, 1},  {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 3, 0, 0},
    };
    for (const Step& s : steps) {
        now() += s.advance;
        LogLines log;
        coop_gate_log(s.index);
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "[COOPGATE] P1 "), s.p1_lines) << "index " << s.index << " at " << now();
        EXPECT_EQ(count_of(text, line), s.p2_lines) << text;
    }
}

TEST_F(PlayerUpdate, DrawBitLookup) {
    const uint32_t a = 0x80001000, b = 0x80002000;
    const uint32_t objects[] = {a, b, a, a, a}, times[] = {0, 100, 50, 200, 0x80000300};
    const uint32_t bits[] = {0x1, 0x20000, 0x2, 0x20000, 0x4};
    for (int i = 0; i < 5; i++) {
        coop_rend_o[i] = objects[i];
        coop_rend_t[i] = times[i];
        coop_rend_v[i] = bits[i];
    }
    struct Case {
        int n;
        uint32_t object, since;
        int found;
        uint32_t value;
    };
    const Case cases[] = {
        {5, a, 100, 1, 0x20000}, {5, a, 50, 1, 0x2}, {5, a, 200, 1, 0x20000}, {5, b, 100, 1, 0x20000},
        {5, b, 101, 0, 0xDEAD},  {3, a, 51, 0, 0xDEAD}, {4, a, 51, 1, 0x20000},
        // Signed differences: 0x80000300 - 201 and 0x80000300 - 0x300 are negative,
        // 0x80000300 - 0x80000000 and 100 - 0xFFFFFFF0 positive.
        {5, a, 201, 0, 0xDEAD},  {5, a, 0x300, 0, 0xDEAD}, {5, a, 0x80000000, 1, 0x4}, {5, b, 0xFFFFFFF0, 1, 0x20000},
    };
    for (const Case& c : cases) {
        coop_rend_n = c.n;
        uint32_t value = 0xDEAD;
        EXPECT_EQ(coop_rend_since(c.object, c.since, &value), c.found) << c.n << " " << c.since;
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(PlayerUpdate, TheLevelResetForgetsTheHeldCamera) {
    coop_view_p1cam = 0x80003000;
    coop_view_put = 0x80004000;
    coop_level_reset();
    EXPECT_EQ(coop_view_p1cam, 0u);
    EXPECT_EQ(coop_view_put, 0u);
}

// The world update override over the game's world step.
class WorldUpdate : public CoopWorldTest {
protected:
    void SetUp() override {
        CoopWorldTest::SetUp();
        StepRecorder::install();
        body_ = std::make_unique<PlayerBodyFakes>(heap(0x100), heap(0x400));
    }
    void TearDown() override {
        body_.reset();
        CoopWorldTest::TearDown();
    }
    std::unique_ptr<PlayerBodyFakes> body_;
};

// Player 2's own camera viewed in player 1's place: offline the player
// update applies it, online the world update after its whole body; never
// with co-op off.
TEST_F(WorldUpdate, TheViewStepFollowsThePlayerUpdateOfflineAndTheWorldUpdateOnline) {
    struct Case {
        const char* name;
        int mode;
        bool online;
        bool view_during_body, view_after;
    };
    const Case cases[] = {
        {"offline with MK_COOP_VIEW", 3, false, true, true},
        {"online", 3, true, false, true},
        {"online, co-op off", 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_reset_for_tests();
        StepRecorder::install();
        net_reset_for_tests();
        set_coop_mode(c.mode);
        set_players(2);
        set_switch("MK_COOP_VIEW", c.online ? nullptr : "2");
        set_switch("MK_COOP_PERCAM", c.online ? nullptr : "1");
        if (c.online) net_set_for_tests({.role = 1, .me = 1, .players = 2});
        const uint32_t p1cam = heap(0x200), p2cam = heap(0x200);
        wr8(p1cam + 0x8E, 1);  // free look: the step reads no pad
        wr32(kCamera, p1cam);
        coop_p2 = heap(0x540);
        coop_cam = p2cam;
        FakeSet& fakes = fake_world({0x0009C380});
        uint32_t after_player_update = 0;
        fakes[0x00089220].body([&](const FakeCall&) { after_player_update = rd32(kCamera); });
        world_update();
        EXPECT_EQ(body_->seen.size(), 1u) << "the real player update ran once for player 1";
        EXPECT_EQ(after_player_update, c.view_during_body ? p2cam : p1cam);
        EXPECT_EQ(rd32(kCamera), c.view_after ? p2cam : p1cam);
        EXPECT_EQ(coop_view_p1cam, c.view_after ? p1cam : 0u);
        body_->seen.clear();
    }
}

// Through the view step itself: a level start between two frames writes its
// own camera; the next frame starts with it (the old level's is forgotten)
// and the view step then holds it in player 1's place.
TEST_F(WorldUpdate, ALevelStartBetweenFramesKeepsItsOwnCamera) {
    set_coop_mode(3);
    set_players(2);
    set_switch("MK_COOP_VIEW", "2");
    set_switch("MK_COOP_PERCAM", "1");
    const uint32_t p1cam = heap(0x200), p2cam = heap(0x200), fresh = heap(0x200);
    for (const uint32_t c : {p1cam, fresh}) wr8(c + 0x8E, 1);  // free look: the step reads no pad
    wr32(kCamera, p1cam);
    coop_p2 = heap(0x540);
    coop_cam = p2cam;
    FakeSet& fakes = fake_world({0x0009C380});
    uint32_t at_start = 0;
    fakes[0x000E6080].body([&](const FakeCall&) { at_start = rd32(kCamera); });
    world_update();
    EXPECT_EQ(at_start, p1cam);
    EXPECT_EQ(rd32(kCamera), p2cam);
    EXPECT_EQ(coop_view_p1cam, p1cam);

    wr32(kCamera, fresh);  // the new level's own camera
    world_update();
    EXPECT_EQ(at_start, fresh) << "not the old level's camera";
    EXPECT_EQ(rd32(kCamera), p2cam);
    EXPECT_EQ(coop_view_p1cam, fresh);
    world_update();
    EXPECT_EQ(at_start, fresh) << "the held camera back over the viewed one";
}

TEST_F(WorldUpdate, PlayerOnesCameraComesBackOnlyOverTheViewedOne) {
    const uint32_t p1cam = heap(0x200), viewed = heap(0x200), fresh = heap(0x200);
    struct Case {
        const char* name;
        uint32_t in_pointer;  // what the guest camera pointer holds when the update starts
        uint32_t want;
    };
    const Case cases[] = {
        {"the viewed camera: player 1's back", viewed, p1cam},
        {"a new level's camera stays", fresh, fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSet& fakes = fake_world();
        coop_view_p1cam = p1cam;
        coop_view_put = viewed;
        wr32(kCamera, c.in_pointer);
        uint32_t during = 0;
        fakes[0x0009C380].body([&](const FakeCall&) { during = rd32(kCamera); });
        world_update();
        EXPECT_EQ(during, c.want) << "before the body's player update";
        EXPECT_EQ(rd32(kCamera), c.want);
        EXPECT_EQ(coop_view_p1cam, 0u);
        EXPECT_EQ(coop_view_put, 0u);
    }
}

TEST_F(WorldUpdate, TheScreenWatchLogsTenNonzeroResults) {
    fake_world();
    for (const bool on : {false, true}) {
        set_switch("MK_SCRWATCH", on ? "1" : nullptr);
        LogLines log;
        wr32(record() + WorldStep::kEndState, 0);
        for (int i = 0; i < 3; i++) EXPECT_EQ(world_update(), 0u);
        wr32(record() + WorldStep::kEndState, 0x5E);
        for (int i = 0; i < 12; i++) EXPECT_EQ(world_update(), 0x5Eu);
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "[SCREEN] the world's update: 0000005E\n"), on ? 10u : 0u);
        EXPECT_EQ(count_of(text, "[SCREEN]"), on ? 10u : 0u) << "a result of 0 neither logs nor counts";
    }
}

}  // namespace VAVODO_TEST_FILE
