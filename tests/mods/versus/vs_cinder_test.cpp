// The Mount Cinder carry over the duel bench on level 0: a hero dropping
// off a ledge held at the height he stood at and carried along his stick
// (frame time capped at 0.1 s), the next point off the walkable cells or at
// the lava's edge refused, the landing probe (landed, or back to its start),
// a stall against a seam, player 2 on his virtual pad, and the words left 0
// off the volcano level or with MK_VS_CINDERKEEP.
#include <gtest/gtest.h>

#include <cstdint>

#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/versus/vs_cinder.h"
#include "mods/versus/vs_state.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class VsCinder : public DuelBench {
protected:
    static constexpr uint32_t kPad1 = 0x006B2758, kPad2 = 0x006B28A4, kPortWord = 0x001CB8B4;

    void SetUp() override {
        DuelBench::SetUp();
        wr32(kLevelWord, 0);
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        // The slope: walkable from y -250 to 50, x -50 to 50.
        PathmapPlan plan;
        plan.minx = -50.0f, plan.miny = -250.0f, plan.minz = -100.0f;
        plan.cell = 2, plan.width = 50, plan.height = 150;
        pm_ = &pathmap(plan);
        look_along(0.0f, -1.0f);
        place(p2_, 40.0f, 0.0f, 0.0f);  // player 2 far off, on firm ground
    }
    void TearDown() override {
        for (uint32_t pad : {kPad1, kPad2}) wrf(pad + 0x14, 0.0f), wrf(pad + 0x18, 0.0f);
        DuelBench::TearDown();
    }
    void look_along(float fx, float fy) {
        wrf(camera_ + kCamEye, 0.0f), wrf(camera_ + kCamEye + 4, 0.0f);
        wrf(camera_ + kCamLook, fx), wrf(camera_ + kCamLook + 4, fy);
    }
    static void stick(uint32_t pad, float x, float y) { wrf(pad + 0x14, x), wrf(pad + 0x18, y); }
    // One carry step `ms` after the last.
    static void walk(uint32_t ms = kFrameMs) {
        now() += ms;
        vs_cinder_walk();
    }
    static float x(uint32_t c) { return rdf(c + 0xF0); }
    static float y(uint32_t c) { return rdf(c + 0xF4); }
    static float z(uint32_t c) { return rdf(c + 0xF8); }
    // Player 1 standing steady at (px, py, pz) long enough to count it.
    void stand(float px, float py, float pz) {
        place(p1_, px, py, pz);
        wrf(p1_ + 0x2B4, 0.0f);
        for (int i = 0; i < 5; i++) walk();
    }
    // Player 1 standing at -20 on the ledge, then 3.5 below it: held up.
    void dropped() {
        stand(0.0f, -150.0f, -20.0f);
        stick(kPad1, 0.0f, 1.0f);
        place(p1_, 0.0f, -150.0f, -23.5f);
        wrf(p1_ + 0x2B4, -4.0f);
        walk();
    }

    PathmapPlanter* pm_ = nullptr;
};

TEST_F(VsCinder, AHeroDroppingOffALedgeIsHeldAndCarriedAlongHisStick) {
    set_switch("MK_VS_CINDERLOG", "1");
    LogLines log;
    dropped();
    const float e = 0.016f * 7.0f;
    EXPECT_EQ(mk_vs_cinder_free[0], p1_);
    EXPECT_EQ(mk_vs_cinder_free[1], 0u);
    EXPECT_NEAR(y(p1_), -150.0f - e, 1e-4f);
    EXPECT_EQ(z(p1_), -20.0f) << "at the height he stood at";
    EXPECT_EQ(rdf(p1_ + 0x2B4), 0.0f);
    for (uint32_t at : {0x90u, 0x140u}) {
        EXPECT_EQ(rdf(p1_ + at + 4), y(p1_));
        EXPECT_EQ(rdf(p1_ + at + 8), -20.0f);
    }
    EXPECT_EQ(mk_vs_cinder_want[0][1], y(p1_));
    EXPECT_EQ(mk_vs_cinder_want[0][2], -20.0f);
    walk();
    EXPECT_NEAR(y(p1_), -150.0f - 2 * e, 1e-4f) << "on by a frame's step";
    walk(500);
    EXPECT_NEAR(y(p1_), -150.0f - 2 * e - 0.7f, 1e-4f) << "the frame time at most 0.1 s";
    EXPECT_EQ(mk_vs_cinder_free[0], 0u) << "a landing probe begins: free for the game";
    EXPECT_TRUE(log.has("[CINDER] P1 dropping at 0.0 -150.0 -23.5 (stood at -20.0): held up\n")) << log.text();
    EXPECT_TRUE(log.has("[CINDER] P1 carried: 0.0 -150.1 -20.0\n")) << log.text();
    EXPECT_EQ(mk_vs_cinder_placing, 0);
}

TEST_F(VsCinder, ANextPointOffTheWalkableCellsOrAtTheLavasEdgeIsRefused) {
    struct Case {
        const char* name;
        float fy;   // the camera's forward y: the stick pushes him along it
        float at;   // where he drops
        bool block;  // the cells ahead of him blocked
    };
    const Case cases[] = {
        {"toward the lava's edge", 1.0f, -138.05f, false},
        {"toward blocked cells", -1.0f, -150.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_cinder_reset_for_tests();
        pm_->all(0);
        if (c.block) pm_->cells(0, 0, 49, 49, 1);  // y below -150
        look_along(0.0f, c.fy);
        stand(0.0f, c.at, -20.0f);
        stick(kPad1, 0.0f, 1.0f);
        place(p1_, 0.0f, c.at, -23.5f);
        walk();
        walk();
        EXPECT_EQ(mk_vs_cinder_free[0], p1_);
        EXPECT_NEAR(y(p1_), c.at, 1e-4f) << "he stays";
        EXPECT_EQ(z(p1_), -20.0f);
    }
}

TEST_F(VsCinder, TheLandingProbeEndsTheCarryOrPutsHimBack) {
    for (bool landed : {true, false}) {
        SCOPED_TRACE(landed);
        vs_cinder_reset_for_tests();
        dropped();
        walk(301);  // the probe begins at this frame's point
        const float px = x(p1_), py = y(p1_);
        stick(kPad1, 0.0f, 0.0f);
        for (int i = 1; i <= 3; i++) {
            place(p1_, px + 0.05f * float(i), py, -30.0f);  // the game moves him freely
            walk();
            EXPECT_EQ(mk_vs_cinder_free[0], 0u);
            EXPECT_EQ(z(p1_), -30.0f);
        }
        place(p1_, px + 0.15f, py, landed ? -20.05f : -20.1f);
        wrf(p1_ + 0x2B4, 0.0f);
        walk();
        if (landed) {
            EXPECT_EQ(mk_vs_cinder_free[0], 0u);
            EXPECT_EQ(x(p1_), px + 0.15f) << "left where he landed";
            walk();
            EXPECT_EQ(mk_vs_cinder_free[0], 0u) << "no longer carried";
        } else {
            EXPECT_EQ(mk_vs_cinder_free[0], p1_);
            EXPECT_NEAR(x(p1_), px, 1e-4f) << "back at the probe's start";
            EXPECT_NEAR(y(p1_), py, 1e-4f);
            EXPECT_EQ(z(p1_), -20.0f);
        }
    }
}

TEST_F(VsCinder, AStallAgainstASeamIsCarriedAtHisHeight) {
    stand(0.0f, -180.0f, -5.0f);
    stick(kPad1, 0.0f, 1.0f);
    for (int i = 0; i < 13; i++) walk();  // 208 ms pushing without making way: the first sets tst
    EXPECT_EQ(mk_vs_cinder_free[0], 0u);
    walk();
    EXPECT_EQ(mk_vs_cinder_free[0], p1_);
    EXPECT_EQ(z(p1_), -5.0f);
    EXPECT_LT(y(p1_), -180.0f) << "carried on along his stick";
    // Outside the seams' band he only stands.
    vs_cinder_reset_for_tests();
    stand(0.0f, -160.0f, -5.0f);
    for (int i = 0; i < 30; i++) walk();
    EXPECT_EQ(mk_vs_cinder_free[0], 0u);
}

TEST_F(VsCinder, Player2IsCarriedOnHisVirtualPad) {
    place(p1_, 40.0f, 0.0f, 0.0f);
    place(p2_, 0.0f, -150.0f, -20.0f);
    for (int i = 0; i < 5; i++) walk();
    stick(kPad2, 0.0f, 1.0f);
    place(p2_, 0.0f, -150.0f, -23.5f);
    walk();
    EXPECT_EQ(mk_vs_cinder_free[1], p2_);
    EXPECT_EQ(mk_vs_cinder_free[0], 0u);
    EXPECT_NEAR(y(p2_), -150.0f - 0.016f * 7.0f, 1e-4f);
    // A decided round ends the carry at once.
    vs_state = 1;
    walk();
    EXPECT_EQ(mk_vs_cinder_free[1], 0u);
}

TEST_F(VsCinder, OffTheVolcanoOrWithCinderKeepTheWordsStay0) {
    struct Case {
        const char* name;
        uint32_t level;
        const char* keep;
        uint8_t have;
    };
    const Case cases[] = {{"level 7", 7, nullptr, 1}, {"MK_VS_CINDERKEEP", 0, "1", 1}, {"not set up", 0, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kLevelWord, c.level);
        set_switch("MK_VS_CINDERKEEP", c.keep);
        vs_have = c.have;
        mk_vs_cinder_free[0] = mk_vs_cinder_free[1] = 0x1234;
        vs_cinder_walk();
        EXPECT_EQ(mk_vs_cinder_free[0], 0u);
        EXPECT_EQ(mk_vs_cinder_free[1], 0u);
    }
    // No camera.
    wr32(kLevelWord, 0);
    set_switch("MK_VS_CINDERKEEP", nullptr);
    vs_have = 1;
    wr32(kCameraWord, 0);
    mk_vs_cinder_free[0] = 0x1234;
    vs_cinder_walk();
    EXPECT_EQ(mk_vs_cinder_free[0], 0u);
    wr32(kCameraWord, camera_);
}

}  // namespace VAVODO_TEST_FILE
