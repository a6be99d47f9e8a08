// The fall step over the game's own kind-24 step (the world sweep finds
// nothing, the ground probe is scripted): the fall speed and the shortest
// move scaled to the frame time, the versus-carried players, the step and
// landing logs and the landing table's shared slots.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "../../guest/actors/actor_bench.h"
#include "hero_hook_test.h"
#include "mods/fixes/fall_step.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_state.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr uint32_t kShortestMove = 0x001702FC, kIncrement = 0x2B0, kSpeed = 0x2B4;
constexpr float kShortest = 0.0625f;

class FallStep : public HeroHookTestOn<ActorBench> {
protected:
    void SetUp() override {
        HeroHookTestOn<ActorBench>::SetUp();
        // The fix takes the game's gravity for 0.3 (its step adds exactly
        // increment - 0.3 dt), so the image's value is needed here.
        ImagePlanter::natural().f32(0x001712FC, 0.3f);
        ImagePlanter()
            .f32(0x00170334, -0.75f)
            .f32(0x0017AFE8, -1.5f)
            .f32(kShortestMove, kShortest)
            .f32(0x0018AC38, 1.25f)
            .f32(0x0017AFC8, 2.0f)
            .f32(0x0018AC58, 0.125f)
            .u32(0x000B9FF4, 0x000B964D);  // every kind code: no treatment
        for (uint32_t c = 1; c <= 23; c++) wr8(0x000B9FFF + c, 0);
        h_ = kind_handler(0x000B8E20);
        a_ = fresh(character().actor);
        profile_ = std::make_unique<FakeFn>(0x000E6080, 0);
        profile_->body([this](const FakeCall&) { shortest_seen_ = rdf(kShortestMove); });
        world_ = std::make_unique<FakeFn>(0x00069AA0, 0);
        world_->args(1).body([](const FakeCall& c) { wr32(c.arg(0) + 0x6C, 0); });
        ground_ = std::make_unique<FakeFn>(0x00044760, 0);
        ground_->args(1).body([this](const FakeCall& c) {
            wr32(c.arg(0) + 0x6C, ground_hit_ ? 1 : 0);
            for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 0x4C + 4 * i, i == 2 ? 1.0f : 0.0f);
            wr32(c.arg(0) + 0x64, 0);
        });
        world_post_ = std::make_unique<FakeFn>(0x000C7480, 48);
        surface_ = std::make_unique<FakeFn>(0x00097920, 8);
        set_position_ = std::make_unique<FakeFn>(0, 12);
        FakeVtable(kActorVtable).slot(0x28, *set_position_);
    }
    // A falling character (flags 0x5400, moved by 1 in x since its last step).
    uint32_t fresh(uint32_t a) {
        wr32(a + game_object::kFlags, rd32(a + game_object::kFlags) | 0x5400);
        wr32(a + game_object::kKindCode, 7);
        place(a, game_object::kPosition, 2, 2, 3);
        place(a, 0x140, 1, 2, 3);
        wrf(a + 0x2AC, 0.5f);
        wrf(a + kIncrement, -0.25f);
        wrf(a + kSpeed, -0.5f);
        return a;
    }
    // A copy of the character at `at` (for two whose addresses share bits 4..11).
    uint32_t copy_to(uint32_t at) {
        for (uint32_t k = 0; k < 0x600; k += 4) wr32(at + k, rd32(a_ + k));
        return at;
    }
    static void place(uint32_t a, uint32_t at, float x, float y, float z) {
        wrf(a + at, x);
        wrf(a + at + 4, y);
        wrf(a + at + 8, z);
    }
    void step(uint32_t a, float dt) {
        wrf(kPool + pool::kTimeStep, dt);
        const uint32_t m =
            GuestCall(0x000B8E40).ecx(h_).args({a, 0x00FF00FFu, 0}).pops(12).result(Result::Regs).run().eax;
        GuestCall(0x000B9530).ecx(h_).args({m}).pops(4).result(Result::None).run();
    }
    // The fall speed's change over one step.
    float change(float dt) {
        const float before = rdf(a_ + kSpeed);
        step(a_, dt);
        return rdf(a_ + kSpeed) - before;
    }
    void probes_ground(uint32_t a) { wr32(a + game_object::kFlags, rd32(a + game_object::kFlags) | 0x200); }

    uint32_t h_ = 0, a_ = 0;
    float shortest_seen_ = 0;
    bool ground_hit_ = false;
    std::unique_ptr<FakeFn> profile_, world_, ground_, world_post_, surface_, set_position_;
};

// The game adds h = increment - 0.3 dt once a step; scaled, the speed
// changes by 30 dt h. The shortest move is dt x 0.3 below a thirtieth.
TEST_F(FallStep, TheSpeedAndTheShortestMoveFollowTheFrameTime) {
    struct Case {
        float dt, change, shortest;
    } cases[] = {
        {1.0f / 60, 0.5f * (-0.25f - 0.005f), 0.005f},       // half the game's increment
        {1.0f / 30, -0.25f - 0.01f, kShortest},              // the game's own step
        {0.05f, 1.5f * (-0.25f - 0.015f), kShortest},        // scaled, the length kept
        {0.1f, -0.25f - 0.03f, kShortest},                   // a stall: the game's step
        {0.0f, -0.25f, kShortest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        wrf(a_ + kIncrement, -0.25f);
        wrf(a_ + kSpeed, -0.5f);
        EXPECT_NEAR(change(c.dt), c.change, 2e-7);
        EXPECT_NEAR(shortest_seen_, c.shortest, 1e-8);
        EXPECT_EQ(rdf(kShortestMove), kShortest) << "put back";
    }
}

TEST_F(FallStep, OnlyCharactersOfAllThreeFlagsAreScaledAndTheSwitchTurnsItOff) {
    wr32(a_ + game_object::kFlags, rd32(a_ + game_object::kFlags) & ~0x4000u);
    EXPECT_EQ(change(1.0f / 60), 0.0f) << "the game's step leaves it alone too";
    EXPECT_NEAR(shortest_seen_, 0.005f, 1e-8) << "the length does not depend on the character";
    wr32(a_ + game_object::kFlags, rd32(a_ + game_object::kFlags) | 0x4000u);
    set_switch("MK_NO_FALLFIX", "1");
    fall_step_reset();
    EXPECT_NEAR(change(1.0f / 60), -0.25f - 0.005f, 2e-7);
    EXPECT_EQ(shortest_seen_, kShortest);
}

// A player the versus frame carries: the game's step is skipped (its
// return and argument removed, eax kept) and the length put back; with
// MK_VS_CINDERCOLL it runs.
TEST_F(FallStep, TheVersusCarriedPlayersSkipTheGamesStep) {
    for (const int player : {0, 1}) {
        SCOPED_TRACE(player);
        mk_vs_cinder_free[player] = a_;
        wrf(kPool + pool::kTimeStep, 1.0f / 60);
        const uint32_t m =
            GuestCall(0x000B8E40).ecx(h_).args({a_, 0x00FF00FFu, 0}).pops(12).result(Result::Regs).run().eax;
        const GuestCallResult r =
            GuestCall(0x000B9530).ecx(h_).eax(0x5EE5).args({m}).pops(4).result(Result::None).run();
        EXPECT_EQ(r.eax, 0x5EE5u) << "eax as it was";
        EXPECT_EQ(profile_->count(), 0u);
        EXPECT_EQ(rdf(kShortestMove), kShortest);
        mk_vs_cinder_free[player] = 0;
    }
    mk_vs_cinder_free[1] = a_;
    set_switch("MK_VS_CINDERCOLL", "1");
    step(a_, 1.0f / 60);
    EXPECT_EQ(profile_->count(), 1u);
}

TEST_F(FallStep, TheVersusLinesForPlayerTwoAndTheOthersWhileHeIsCarried) {
    set_switch("MK_VS_CINDERDBG", "1");
    const uint32_t other = fresh(character().actor);
    LogLines log;
    step(a_, 1.0f / 60);                     // nobody carried: no line
    mk_vs_cinder_free[1] = a_;
    step(a_, 1.0f / 60);                     // player 2: a line
    wr32(other + game_object::kKindCode, 3);
    step(other, 1.0f / 60);                  // role 3: none
    wr32(other + game_object::kKindCode, 4);
    step(other, 1.0f / 60);                  // another role: a line
    for (int k = 0; k < 40; k++) step(a_, 1.0f / 60);
    char first[128];
    std::snprintf(first, sizeof first, "[CINDERB9] a %08X (free P2 %08X) +114 7 at 2.00 2.00 last 1.00 2.00\n", a_, a_);
    EXPECT_TRUE(log.has(first));
    std::snprintf(first, sizeof first, "[CINDERB9] a %08X (free P2 %08X) +114 4 at", other, a_);
    EXPECT_TRUE(log.has(first));
    EXPECT_EQ(count_of(log.text(), "[CINDERB9]"), 40u);
}

TEST_F(FallStep, TheStepCountsEveryTenSecondsOfLevelTime) {
    set_switch("MK_FALLLOG", "1");
    LogLines log;
    mk_lvl_ms = 9999;
    step(a_, 1.0f / 60);                                 // moved
    place(a_, 0x140, 2.005f, 2, 3);
    step(a_, 1.0f / 60);                                 // moved, under 0.01
    place(a_, 0x140, 2, 2, 3);
    step(a_, 1.0f / 60);                                 // not moved
    wr32(a_ + game_object::kFlags, rd32(a_ + game_object::kFlags) & ~0x1000u);
    step(a_, 1.0f / 60);                                 // not counted
    wr32(a_ + game_object::kFlags, rd32(a_ + game_object::kFlags) | 0x1000u);
    EXPECT_EQ(count_of(log.text(), "[FALLSTEP]"), 0u);
    LogLines next;
    mk_lvl_ms = 10000;
    step(a_, 1.0f / 60);
    mk_lvl_ms = 19999;
    step(a_, 1.0f / 60);
    EXPECT_EQ(next.text(), "  [FALLSTEP] 4 steps, 2 moving, 1 of them under 0.01\n");
}

// The landing line: a fall that began above and ends with the standing
// speed, more than 0.2 lower.
TEST_F(FallStep, ALandingIsLoggedFromWhereTheFallBegan) {
    set_switch("MK_FALLLOG", "1");
    probes_ground(a_);
    struct Case {
        float end_height;
        bool lands, logged;
    } cases[] = {{3.0f, true, true}, {4.85f, true, false}, {3.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end_height);
        fall_step_reset();
        mk_lvl_ms = 777;
        place(a_, game_object::kPosition, 2, 2, 5);
        wrf(a_ + kSpeed, -0.1f);
        ground_hit_ = true;
        step(a_, 1.0f / 60);  // standing at 5
        ground_hit_ = false;
        wrf(a_ + kSpeed, -0.5f);
        place(a_, game_object::kPosition, 2, 2, 4.5f);
        step(a_, 1.0f / 60);  // falling
        const float v = rdf(a_ + kSpeed);
        place(a_, game_object::kPosition, 2, 2, c.end_height);
        ground_hit_ = c.lands;
        LogLines log;
        step(a_, 1.0f / 60);
        char line[160];
        std::snprintf(line, sizeof line, "[LAND] 777 %08X 2.000 2.000 fell 5.000 -> %.3f in 2 steps (v %.3f)\n", a_,
                      c.end_height, v);
        EXPECT_EQ(log.text(), c.logged ? std::string(line) : std::string());
    }
}

TEST_F(FallStep, TwoCharactersOnOneLandingSlotRestartEachOther) {
    set_switch("MK_FALLLOG", "1");
    const uint32_t first = copy_to(heap(0x600, 0x1000)), second = copy_to(heap(0x600, 0x1000));
    probes_ground(first);
    probes_ground(second);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        fall_step_reset();
        place(first, game_object::kPosition, 2, 2, 5);
        wrf(first + kSpeed, -0.1f);
        ground_hit_ = true;
        step(first, 1.0f / 60);
        ground_hit_ = false;
        wrf(first + kSpeed, -0.5f);
        step(first, 1.0f / 60);
        if (shared) step(second, 1.0f / 60);
        place(first, game_object::kPosition, 2, 2, 3);
        ground_hit_ = true;
        LogLines log;
        step(first, 1.0f / 60);
        EXPECT_EQ(count_of(log.text(), "[LAND]"), shared ? 0u : 1u);
    }
}

}  // namespace
