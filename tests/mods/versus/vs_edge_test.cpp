// Safe ground, falls and ring-outs over a planted fall: the test clock and a
// scripted height per frame, the fighters on one pathmap whose floor lies
// at -62, the game's set-position method faked as moving the character.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_edge.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "round_arena.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Byte offsets into a fighter's guest memory: three floats x, y, z for the position and again for
// the previous position, then the state word. The tests write state 44 for a fighter who is lying
// and 0 for one who is up again.
constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kState = 0x408;
// Durations passed to run() round up to whole frames: run(600) is 38 frames or 608 ms, while
// run(2000 - kFrameMs) is exactly 124 frames.
constexpr int kFrameMs = 16;

// Fixture with player 1 at the origin and player 2 at x = 20, both at height 0. Nothing simulates
// gravity, so a fighter stays at whatever height a test writes until the guard or the test moves
// him.
class VsEdge : public RoundArena {
protected:
    void SetUp() override {
        RoundArena::SetUp();
        set_up_round(20.0f);
    }

    // The guard runs before the clock advances, so a time it stamps in this frame equals clock() -
    // kFrameMs once frame() has returned.
    void frame() {
        vs_edge_guard();
        now() += kFrameMs;
    }
    void run(int ms) {
        for (int t = 0; t < ms; t += kFrameMs) frame();
    }
    // One frame with the character dropped to height z.
    void drop_to(uint32_t c, float z) {
        // Only z changes. The x and y stay over the old ground and the previous position is left
        // alone, so a later change there comes from the guard.
        wrf(c + kPos + 8, z);
        frame();
    }
    static std::vector<float> at(uint32_t c) { return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)}; }
    static std::vector<float> safe(int p) { return {vs_safe[p][0], vs_safe[p][1], vs_safe[p][2]}; }
    uint32_t clock() const { return static_cast<uint32_t>(now()); }

};

TEST_F(VsEdge, TheSafeGroundFollowsThePlayerUntilTheMatchAndOnANewLevelInstance) {
    vs_have = 0;
    place(p1_, 3.0f, 4.0f, 5.0f);
    frame();
    EXPECT_EQ(safe(0), (std::vector<float>{3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(vs_safe_ok[0], 1);
    vs_have = 1;
    run(600);
    coop_level_n = 6;
    // A marker that is neither 0 nor 1: finding 1 afterwards proves that this frame wrote the
    // entry again.
    vs_safe_ok[1] = 7;
    place(p2_, -8.0f, 2.0f, 1.0f);
    frame();  // a new instance: the safe ground is taken where he stands
    EXPECT_EQ(safe(1), (std::vector<float>{-8.0f, 2.0f, 1.0f}));
    EXPECT_EQ(vs_safe_ok[1], 1);
}

TEST_F(VsEdge, ASlopeIsNeverAFall) {
    LogLines log;
    for (int i = 0; i < 400; i++) {
        // 6.4 s walking down 16 units: about 1 unit per height window.
        place(p2_, 20.0f + 0.05f * float(i), 0.0f, -0.04f * float(i));
        frame();
    }
    EXPECT_EQ(vs_back_t[1], 0u);
    EXPECT_EQ(set_position_->count(), 0u);
    EXPECT_EQ(log.text().find("fell"), std::string::npos) << log.text();
    // The last step is at x = 39.95, z = -15.96. The tolerances let the safe ground trail by
    // roughly 36 frames, a little over half a second, but not stay at the top of the slope.
    EXPECT_NEAR(vs_safe[1][2], -16.0f, 1.5f) << "the safe ground went down with him";
    EXPECT_NEAR(vs_safe[1][0], 40.0f, 2.0f);
}

TEST_F(VsEdge, HeightSamplesAreFiftyMillisecondsApartInEightSlots) {
    // Starting at slot 6 makes two samples cross the end of the table, so the index has to wrap
    // from 7 to 0.
    vs_wi[0] = 6;
    frame();  // the first match frame only takes the safe ground
    for (int i = 0; i < 7; i++) frame();
    // 112 ms of frames: samples at 16, 80 (the first at least 50 ms after it).
    EXPECT_EQ(vs_wi[0], 0);
    // The frame at 50064 is only 48 ms after the first sample and takes none; the one at 50080 is
    // 64 ms after it and does.
    EXPECT_EQ(vs_wt[0][6], 50016u);
    EXPECT_EQ(vs_wt[0][7], 50080u);
    now() = 40000;  // the clock went back: a sample at once
    frame();
    EXPECT_EQ(vs_wi[0], 1);
    EXPECT_EQ(vs_wt[0][0], 40000u);
}

TEST_F(VsEdge, AKickedPlayerLandingThirtyBelowIsARingOutWithoutAMove) {
    run(600);
    ASSERT_EQ(safe(1), (std::vector<float>{20.0f, 0.0f, 0.0f}));
    // Setting bit 0 keeps the stamp from ever being 0, which stands for no kick.
    vs_kicked_t[1] = clock() | 1;
    LogLines log;
    wr32(p2_ + kState, 44);
    // Ten steps of 3 end at -30, well above the floor at -62, so the ring-out has to come from
    // lying far below the safe ground and not from leaving the map.
    for (int i = 1; i <= 10; i++) drop_to(p2_, -3.0f * float(i));
    run(600);  // lying 30 below
    EXPECT_EQ(vs_fell[1], 1);
    EXPECT_TRUE(log.has("[VS] P2 kicked off the edge: the round is P1's\n")) << log.text();
    EXPECT_EQ(at(p2_), (std::vector<float>{20.0f, 0.0f, -30.0f}));
    EXPECT_EQ(set_position_->count(), 0u);
    EXPECT_EQ(vs_back_t[1], 0u);
    EXPECT_EQ(vs_safe[1][2], 0.0f) << "no safe ground while lying";
    // Once he is up again, the place he landed on becomes his safe ground within 400 ms.
    wr32(p2_ + kState, 0);
    run(400);
    EXPECT_EQ(safe(1), (std::vector<float>{20.0f, 0.0f, -30.0f}));
}

TEST_F(VsEdge, ALyingPlayerIsCreditedOnlyWithinFourSecondsOfTheKick) {
    struct Case {
        const char* what;
        uint32_t kick_ago;  // 0 no kick
        int32_t state;      // the round state
        const char* switch_on;
        int fell;
    };
    const Case cases[] = {
        {"3999 ms", 3999, 0, nullptr, 1},        {"4000 ms", 4000, 0, nullptr, 0},
        {"no kick", 0, 0, nullptr, 0},           {"a round decided", 100, 1, nullptr, 0},
        {"MK_VS_NOFALLLOSS", 100, 0, "MK_VS_NOFALLLOSS", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        vs_have = 1;
        set_switch("MK_VS_NOFALLLOSS", k.switch_on);
        place(p2_, 20.0f, 0.0f, 0.0f);
        run(600);
        wr32(p2_ + kState, 44);
        drop_to(p2_, -30.0f);
        run(600);  // lying steady 30 below, no kick yet
        ASSERT_EQ(vs_fell[1], 0);
        vs_state = k.state;
        // Set after the last run() and just before one frame, so the guard sees exactly this age.
        // That separates 3999 ms, which still counts, from 4000 ms, which does not.
        vs_kicked_t[1] = k.kick_ago ? clock() - k.kick_ago : 0;
        frame();
        EXPECT_EQ(vs_fell[1], k.fell);
        wr32(p2_ + kState, 0);
    }
}

TEST_F(VsEdge, AFallAfterTheKickWindowIsPutBackWithoutAPoint) {
    struct Case {
        const char* kickfall;
        int fell;
    };
    for (const Case& k : {Case{nullptr, 0}, Case{"5000", 1}}) {
        SCOPED_TRACE(k.kickfall ? k.kickfall : "default");
        vs_reset_for_tests();
        vs_have = 1;
        set_switch("MK_VS_KICKFALLMS", k.kickfall);
        place(p2_, 10.0f, 10.0f, 0.0f);
        run(600);
        // An age of about 4500 ms lies between the default window of 4000 ms and the 5000 ms set
        // by the switch, so the same fall scores only in the second case.
        vs_kicked_t[1] = (clock() - 4500) | 1;
        LogLines log;
        drop_to(p2_, -100.0f);
        // The put-back height is the safe ground's 0 plus 0.5. The previous position must get the
        // same height, or it would still hold a value from before the fall.
        EXPECT_EQ(at(p2_), (std::vector<float>{10.0f, 10.0f, 0.5f}));
        EXPECT_EQ(rdf(p2_ + kPrevPos + 8), 0.5f);
        EXPECT_EQ(vs_fell[1], k.fell);
        EXPECT_EQ(log.has("[VS] P2 fell on his own: put back, no point\n"), !k.fell) << log.text();
        EXPECT_TRUE(log.has("[VS] P2 fell off the map at 10.0 10.0 -100.0: back at 10.0 10.0 0.5\n")) << log.text();
        EXPECT_EQ(vs_back_t[1], (clock() - kFrameMs) | 1);
        // The height samples are emptied on a put-back, so heights from before it are not compared
        // with the new position.
        for (uint32_t t : vs_wt[1]) EXPECT_EQ(t, 0u);
        EXPECT_EQ(mk_walk_fall[2], 0.0f) << "only player 1's fall is noted for the walker";
    }
}

TEST_F(VsEdge, TheFallTestsOfTheFloorAndTheProbeBelow) {
    struct Case {
        const char* what;
        float z;
        bool something_below;  // a floor right under him
        const char* switch_on;
        bool put_back;
    };
    // The height -61 appears twice with opposite results: by default the floor at -62 decides,
    // while MK_VS_OLDFALL goes by the drop from the safe height 0, with its limit between 59 and
    // 61.
    const Case cases[] = {
        {"over the floor at -62", -61.0f, false, nullptr, false},
        {"under the floor, nothing below", -63.0f, false, nullptr, true},
        {"under the floor on something", -63.0f, true, nullptr, false},
        {"under the floor on something, MK_VS_OLDFLOOR", -63.0f, true, "MK_VS_OLDFLOOR", true},
        {"MK_VS_OLDFALL 59 down", -59.0f, false, "MK_VS_OLDFALL", false},
        {"MK_VS_OLDFALL 61 down", -61.0f, false, "MK_VS_OLDFALL", true},
        {"MK_VS_NOEDGEGUARD", -100.0f, false, "MK_VS_NOEDGEGUARD", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        vs_have = 1;
        // Floors and switches from the case before would otherwise decide this one.
        blocks_.clear();
        for (const char* s : {"MK_VS_OLDFLOOR", "MK_VS_OLDFALL", "MK_VS_NOEDGEGUARD"}) set_switch(s, nullptr);
        if (k.switch_on) set_switch(k.switch_on, "1");
        place(p2_, 20.0f, 0.0f, 0.0f);
        run(600);
        // The floor is planted 5 below the drop height, for example at -68 for -63, and spans x 10
        // to 30 and y -10 to 10 around the fighter at (20, 0).
        if (k.something_below) floor_at(10, -10, 30, 10, k.z - 5.0f);
        // The fake's count keeps growing over the cases, so only the difference across this one
        // drop tells whether he was moved.
        const size_t before = set_position_->count();
        drop_to(p2_, k.z);
        EXPECT_EQ(set_position_->count() > before, k.put_back);
        if (k.switch_on) set_switch(k.switch_on, nullptr);
    }
}

TEST_F(VsEdge, RepeatedFallsGoBesideThePartnerThenWhereTheRoundBegan) {
    vs_rs_ok = 1;
    vs_rs_pos[0][0] = -30.0f, vs_rs_pos[0][1] = 5.0f, vs_rs_pos[0][2] = 2.0f;
    run(600);
    LogLines log;
    drop_to(p1_, -100.0f);
    EXPECT_EQ(at(p1_), (std::vector<float>{0.0f, 0.0f, 0.5f}));
    // The drop's own frame has already advanced the clock by 16 ms, so 1984 ms more puts the next
    // fall exactly 2000 ms after the put-back, which still counts as a repeat.
    run(2000 - kFrameMs);
    drop_to(p1_, -100.0f);  // 2 s after the put-back: beside player 2
    // Beside the partner means his x plus 1.5 and his height plus 3, while the safe ground is
    // recorded at his height itself, without the lift.
    EXPECT_EQ(at(p1_), (std::vector<float>{21.5f, 0.0f, 3.0f}));
    EXPECT_EQ(safe(0), (std::vector<float>{21.5f, 0.0f, 0.0f}));
    run(2000 - kFrameMs);
    drop_to(p1_, -100.0f);
    EXPECT_EQ(at(p1_), (std::vector<float>{21.5f, 0.0f, 3.0f}));
    run(2000 - kFrameMs);
    drop_to(p1_, -100.0f);  // the third repeat
    // The round's spot has height 2 and he is set 1 above it, at 3.
    EXPECT_EQ(at(p1_), (std::vector<float>{-30.0f, 5.0f, 3.0f}));
    EXPECT_EQ(safe(0), (std::vector<float>{-30.0f, 5.0f, 2.0f}));
    EXPECT_TRUE(log.has("[VS] P1 fell again (3), P2 no ground to stand by: back where the round began, -30.0 5.0 3.0\n"))
        << log.text();
    EXPECT_EQ(count_of(log.text(), "[VS] P1 fell again from where he was put: beside P2\n"), 2u) << log.text();
    // The note keeps the x and y he last fell from, 21.5 and 0, not the spot he was returned to;
    // the third entry is 1 once a fall is noted.
    EXPECT_EQ(mk_walk_fall[0], 21.5f);
    EXPECT_EQ(mk_walk_fall[1], 0.0f);
    EXPECT_EQ(mk_walk_fall[2], 1.0f);
}

TEST_F(VsEdge, ARepeatWithoutAPartnerOnGroundGoesWhereTheRoundBegan) {
    struct Case {
        const char* what;
        bool ffa;
        float partner_x;  // player 2's x
        bool round_spot;  // vs_rs_ok, else the side's start spot
    };
    const Case cases[] = {
        {"the partner off every pathmap", false, 500.0f, true},
        {"free-for-all: no partner", true, 20.0f, true},
        {"free-for-all, no round records: the start spot", true, 20.0f, false},
    };
    // With no partner to stand by, the first repeat already goes to the round's spot, or to the
    // side's start spot when no round position was recorded. Both are raised by 1, from 2 to 3 and
    // from 4 to 5.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        vs_have = 1;
        set_players(k.ffa ? 4 : 2);
        set_switch("MK_VS_FFA", k.ffa ? "1" : nullptr);
        vs_rs_ok = k.round_spot;
        vs_rs_pos[0][0] = -30.0f, vs_rs_pos[0][1] = 5.0f, vs_rs_pos[0][2] = 2.0f;
        vs_spot[0][0] = 40.0f, vs_spot[0][1] = -7.0f, vs_spot[0][2] = 4.0f;
        place(p1_, 0.0f, 0.0f, 0.0f);
        place(p2_, k.partner_x, 0.0f, 0.0f);
        run(600);
        drop_to(p1_, -100.0f);
        run(2000 - kFrameMs);
        LogLines log;
        drop_to(p1_, -100.0f);
        const std::vector<float> want = k.round_spot ? std::vector<float>{-30.0f, 5.0f, 3.0f}
                                                     : std::vector<float>{40.0f, -7.0f, 5.0f};
        EXPECT_EQ(at(p1_), want);
        EXPECT_TRUE(log.has("[VS] P1 fell again (1), P2 no ground to stand by: back where the round began")) << log.text();
    }
}

TEST_F(VsEdge, AFallWhileARoundIsDecidedIsPutBackAndScoresNothing) {
    run(600);
    vs_state = 1;
    // The kick is fresh, so only the decided round can keep the fall from scoring.
    vs_kicked_t[1] = clock() | 1;
    LogLines log;
    drop_to(p2_, -100.0f);
    EXPECT_EQ(at(p2_), (std::vector<float>{20.0f, 0.0f, 0.5f}));
    EXPECT_EQ(vs_fell[1], 0);
    EXPECT_FALSE(log.has("no point")) << log.text();
}

TEST_F(VsEdge, TheRingSummitBringsBackAtRadiusTwenty) {
    struct Case {
        const char* what;
        float x, y, z;
        bool back;
        float bx, by;
    };
    // The radius is about 39.05, so (30, 25) is scaled by 20 / r to about (15.4, 12.8), keeping
    // its direction. The results are compared exactly, so regrouping the expected expressions
    // could change the last bit.
    const float r = std::sqrt(30.0f * 30.0f + 25.0f * 25.0f);
    const Case cases[] = {
        {"radius 39", 30.0f, 25.0f, 5.0f, true, 30.0f * 20.0f / r, 25.0f * 20.0f / r},
        {"the origin below -6", 0.0f, 0.0f, -6.5f, true, 20.0f, 0.0f},
        {"radius 1 below -6", 1.0f, 0.0f, -6.5f, true, 20.0f, 0.0f},
        {"radius 38 exactly", 38.0f, 0.0f, 5.0f, false, 0, 0},
        {"at -6", 5.0f, 0.0f, -6.0f, false, 0, 0},
    };
    wr32(kLevelWord, 12);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        vs_have = 1;
        vs_kicked_t[0] = (clock() - 1000) | 1;
        place(p1_, k.x, k.y, k.z);
        LogLines log;
        // A single frame after the reset must already bring him back; the summit rule needs no
        // earlier safe ground or height samples, unlike the falls above that first run 600 ms.
        frame();
        EXPECT_EQ(log.has("[VS] Obsidan: P1 off the summit at "), k.back) << log.text();
        EXPECT_EQ(vs_fell[0], k.back ? 1 : 0);
        if (!k.back) continue;
        EXPECT_EQ(at(p1_), (std::vector<float>{k.bx, k.by, 1.0f}));
        EXPECT_EQ(safe(0), (std::vector<float>{k.bx, k.by, 0.0f}));
        EXPECT_EQ(rdf(p1_ + kPrevPos), k.bx);
    }
    vs_reset_for_tests();
    vs_have = 1;
    set_switch("MK_VS_OBSINOWALL", "1");
    place(p1_, 30.0f, 25.0f, 5.0f);
    frame();
    EXPECT_EQ(at(p1_), (std::vector<float>{30.0f, 25.0f, 5.0f}));
}

TEST_F(VsEdge, TheSquareSummitBringsBackOnTheSidesSpot) {
    struct Case {
        const char* what;
        float x, y, z;
        float spot_z;
        float p2x;  // player 2 at (p2x, 1, 110)
        bool back;
        float bx;
    };
    // With spots at height 110, being 13 below them is off the summit and 12 below is not. With
    // spots at 100 even 20 below is left alone. An opponent at (-8, 1) is about 2.2 from player
    // 1's spot, so the other side's spot at x = 10 is used.
    const Case cases[] = {
        {"height 97", 0.0f, 0.0f, 97.0f, 110.0f, 50.0f, true, -10.0f},
        {"height 98", 0.0f, 0.0f, 98.0f, 110.0f, 50.0f, false, 0},
        {"x = 18", 18.0f, 3.0f, 110.0f, 110.0f, 50.0f, true, -10.0f},
        {"y = -17.6", 0.0f, -17.6f, 110.0f, 110.0f, 50.0f, true, -10.0f},
        {"the opponent on his spot", 0.0f, 0.0f, 97.0f, 110.0f, -8.0f, true, 10.0f},
        {"spots at 100", 0.0f, 0.0f, 80.0f, 100.0f, 50.0f, false, 0},
    };
    wr32(kLevelWord, 13);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        vs_have = 1;
        vs_spot[0][0] = -10.0f, vs_spot[0][1] = 0.0f, vs_spot[0][2] = k.spot_z;
        vs_spot[1][0] = 10.0f, vs_spot[1][1] = 0.0f, vs_spot[1][2] = k.spot_z;
        place(p1_, k.x, k.y, k.z);
        place(p2_, k.p2x, 1.0f, 110.0f);
        LogLines log;
        vs_edge_guard();
        EXPECT_EQ(log.has("[VS] Obsidan's summit: P1 off it at "), k.back) << log.text();
        if (!k.back) continue;
        EXPECT_EQ(at(p1_), (std::vector<float>{k.bx, 0.0f, 111.0f}));
        EXPECT_EQ(safe(0), (std::vector<float>{k.bx, 0.0f, 110.0f}));
        for (uint32_t t : vs_wt[0]) EXPECT_EQ(t, 0u);
    }
}

TEST_F(VsEdge, TeamPlayersAreGuardedAndPutBesideTheirTeamMate) {
    set_switch("MK_VS_TDM", "1");
    set_players(4);
    const uint32_t p3 = fighter(-20.0f, 10.0f, 0.0f), p4 = fighter(-20.0f, -10.0f, 0.0f);
    // coop_p2 and coop_down refer to the selected slot: slot 1 holds player 3 and slot 2 player 4.
    // Slot 0 must be selected again before the guard runs, as it is after this loop and after the
    // later change to player 4.
    for (const auto& [slot, c] : {std::pair{1, p3}, std::pair{2, p4}}) {
        coop_slot_set(slot);
        coop_p2 = c;
        coop_down[1] = 0;
    }
    coop_slot_set(0);
    run(600);
    EXPECT_EQ(safe(2), (std::vector<float>{-20.0f, 10.0f, 0.0f}));
    LogLines log;
    drop_to(p3, -100.0f);
    run(2000 - kFrameMs);
    drop_to(p3, -100.0f);  // the repeat: beside player 1, his team mate
    EXPECT_EQ(at(p3), (std::vector<float>{1.5f, 0.0f, 3.0f}));
    run(2000 - kFrameMs);
    drop_to(p1_, -100.0f);
    run(2000 - kFrameMs);
    drop_to(p1_, -100.0f);  // and player 1 beside player 3
    // Player 3 still hangs at (1.5, 0, 3) where he was put, so player 1 lands at (3, 0, 6), offset
    // from his mate's present position and not from the ground.
    EXPECT_EQ(at(p1_), (std::vector<float>{at(p3)[0] + 1.5f, 0.0f, at(p3)[2] + 3.0f}));
    coop_slot_set(2);
    coop_down[1] = 1;  // player 4 down: no longer guarded
    coop_slot_set(0);
    drop_to(p4, -100.0f);
    EXPECT_EQ(at(p4)[2], -100.0f);
    EXPECT_TRUE(log.has("[VS] P3 fell again from where he was put: beside P1\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] P1 fell again from where he was put: beside P3\n")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
