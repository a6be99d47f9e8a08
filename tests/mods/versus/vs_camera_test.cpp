// The versus camera and its probes over the planted arena, through the co-op
// camera update override.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "arena_bench.h"
#include "support/log_lines.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Checks where the versus camera puts its look point and eye. A test plants fighters, walls and
// switches on the shared arena, takes the view over or leaves it with the level's camera, then
// runs one step. The step is either camera_update(), the whole co-op update, or vs_camera(), the
// versus part alone. The results are read back from the camera's own words and the vs_cam globals.
// The last tests call the line test and the pathmap check directly.
class VsCameraTest : public ArenaBench {
protected:
    // The eye's distance behind the look point and its height above it.
    float back() const { return std::hypot(cam(kCamEye) - cam(kCamLook), cam(kCamEye + 4) - cam(kCamLook + 4)); }
    float up() const { return cam(kCamEye + 8) - cam(kCamLook + 8); }
};

// Checks the fake that the other tests lean on. The wall crosses y 10 from x -5 to 5 and is 20
// high. The ray to `over` meets it at height 5. The ray to `high` climbs from 5 to 45, so it is at
// 25 halfway, when it reaches y 10, and passes above. The ray to `beside` stays at y 0.
TEST_F(VsCameraTest, TheLineOfSightFakeAnswersFromItsWalls) {
    wall(-5, 10, 5, 10, 0, 20);
    const float a[3] = {0, 0, 5}, over[3] = {0, 20, 5}, beside[3] = {8, 0, 5}, high[3] = {0, 20, 45};
    EXPECT_TRUE(blocked(a, over));
    EXPECT_FALSE(blocked(a, beside));
    EXPECT_FALSE(blocked(a, high));
    // A floor blocks a steep ray as a wall blocks a level one: from height 3 to -11 the ray goes
    // through height 0 inside the 2 x 2 patch.
    floor_at(-1, -1, 1, 1, 0);
    const float up[3] = {0, 0, 3}, down[3] = {0, 0, -11};
    EXPECT_TRUE(blocked(up, down));
}

TEST_F(VsCameraTest, TheShotWidensWithTheSpreadAndForLargeFighters) {
    struct Case {
        const char* what;
        int level;
        float apart;
        const char* pick;
        const char* bigcam;
        float back, up;
    } cases[] = {
        {"one spot", 7, 0, "", nullptr, 17.0f, 9.5f},
        {"one spot on the tower", 12, 0, "", nullptr, 20.0f, 8.5f},
        {"26 apart", 7, 26, "", nullptr, 27.0f, 14.5f},
        {"a sylvar", 7, 0, "sylvar", nullptr, 26.0f, 15.5f},
        {"a sylvar, large fighters off", 7, 0, "sylvar", "0", 17.0f, 9.5f},
        {"a sylvar, large fighters on", 7, 0, "sylvar", "1", 26.0f, 15.5f},
    };
    // The fighters stand evenly about x 3, so the look point is the same in each row however far
    // apart they are: 26 apart puts them at -10 and 16. Its height is theirs plus 1.5, here 3.5.
    // Only the eye's distance and height tell the rows apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coop_level_n++;
        wr32(kLevelWord, uint32_t(c.level));
        mk_coop_p2_char_now = c.pick;
        set_switch("MK_VS_BIGCAM", c.bigcam);
        place(p1_, 3 - c.apart / 2, 4, 2);
        place(p2_, 3 + c.apart / 2, 4, 2);
        own_the_view(0, 1);
        camera_update();
        EXPECT_EQ(cam(kCamLook), 3.0f);
        EXPECT_EQ(cam(kCamLook + 4), 4.0f);
        EXPECT_EQ(cam(kCamLook + 8), 3.5f);
        EXPECT_NEAR(back(), c.back, 1e-4);
        EXPECT_NEAR(up(), c.up, 1e-4);
        // The second copies and the two heading words.
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(cam(kCamLook2 + 4 * i), cam(kCamLook + 4 * i));
            EXPECT_EQ(cam(kCamEye2 + 4 * i), cam(kCamEye + 4 * i));
        }
        // The heading word is the angle of the heading less a quarter turn, so (0, 1) gives 0. It
        // is not wrapped: on the tower the heading from (3, 4) is (-0.6, -0.8), an angle of about
        // -2.214, and the word must be about -3.785.
        const float h = float(std::atan2(vs_cam_dy, vs_cam_dx)) - 1.5707963f;
        EXPECT_NEAR(cam(kCamHeading), h, 1e-6);
        EXPECT_EQ(cam(kCamHeading2), cam(kCamHeading));
    }
    mk_coop_p2_char_now = "";
}

// Each behaviour switch against the same shot without it: fighters 6 apart
// at (0, 0) and (6, 0) on level 7, the view the versus camera's, heading
// (0, 1) unless the row says otherwise.
TEST_F(VsCameraTest, EachSwitchChangesItsPartOfTheShot) {
    // With heading (0, 1) the eye belongs 17 behind the look point, at y -17, so a wall along y
    // -10 stands between the two.
    auto blocked_behind = [this] { wall(-100, -10, 100, -10); };
    // Reduces the shot to 1 for the full 17 and 0 for pulled in, so these rows do not depend on
    // how far the pull goes.
    auto full_distance = [this] { return back() > 16.99f ? 1.0f : 0.0f; };
    struct Case {
        const char* name;
        const char* value;
        int level;
        bool taken;  // the view the versus camera's and the match begun
        float hx, hy;
        std::function<void()> before;  // after the first call of the level, before the watched one
        std::function<float()> watch;
        float without, with;
    } cases[] = {
        {"MK_VS_NOCAM", "1", 7, true, 0, 1, [this] { wrf(camera_ + kCamLook, -55.0f); },
         [this] { return cam(kCamLook); }, 3.0f, -55.0f},
        {"MK_VS_CAM", "1", 2, false, 0, 1, [this] { wrf(camera_ + kCamLook, -55.0f); },
         [this] { return cam(kCamLook); }, -55.0f, 3.0f},
        {"MK_VS_CAMP1", "1", 7, true, 0, 1, [] {}, [this] { return cam(kCamLook); }, 3.0f, 0.0f},
        {"MK_VS_OBSILEVELCAM", "1", 12, true, 0, 1, [] {}, [] { return vs_cam_dx; }, -1.0f, 0.0f},
        {"MK_VS_CAMDIST", "25", 7, true, 0, 1, [] {}, [this] { return back(); }, 17.0f, 25.0f},
        {"MK_VS_CAMDIST", "25", 12, true, 0, 1, [] {}, [this] { return back(); }, 20.0f, 25.0f},
        {"MK_VS_CAMUP", "4", 7, true, 0, 1, [] {}, [this] { return up(); }, 9.5f, 4.0f},
        {"MK_VS_BIGCAM", "0", 7, true, 0, 1, [] { mk_coop_p2_char_now = "sylvar"; }, [this] { return back(); },
         26.0f, 17.0f},
        {"MK_VS_CAMFALL", "1", 7, true, 0, 1,
         [this] {
             // Player 1 is 6.5 below his safe height of 0, past the limit of 6. Without the switch
             // he counts as standing at 0 and the look height is 1.5. With it his real height is
             // averaged in: -3.25 + 1.5 = -1.75.
             vs_safe_ok[0] = vs_safe_ok[1] = 1;
             vs_safe[0][2] = vs_safe[1][2] = 0;
             place(p1_, 0, 0, -6.5f);
         },
         [this] { return cam(kCamLook + 8); }, 1.5f, -1.75f},
        {"MK_VS_NOCAMLOS", "1", 7, true, 0, 1, blocked_behind, full_distance, 0.0f, 1.0f},
        {"MK_VS_CAMLOS", "1", 8, true, 0, 1, blocked_behind, full_distance, 1.0f, 0.0f},
        {"MK_VS_CAMKEEPDIST", "1", 7, true, 0, 1,
         [this] {
             // The first step remembers 50, so the narrower 40 written afterwards is put back to
             // 50 unless the switch lets it stand.
             wrf(camera_ + 0x00, 50.0f);
             vs_camera();
             wrf(camera_ + 0x00, 40.0f);
         },
         [this] { return cam(0x00); }, 50.0f, 40.0f},
        {"MK_VS_CAMNOCOPY", "1", 7, true, 0, 1, [this] { wrf(camera_ + kCamLook2 + 4, 777.0f); },
         [this] { return cam(kCamLook2 + 4); }, 0.0f, 777.0f},
        {"MK_VS_KEEPCAMANGLE", "1", 7, true, 0, 1, [this] { wrf(camera_ + kCamHeading2, 777.0f); },
         [this] { return cam(kCamHeading2); }, 0.0f, 777.0f},
        {"MK_VS_CAMANGOFS", "0.5", 7, true, 0, 1, [] {}, [this] { return cam(kCamHeading); }, 0.0f, 0.5f},
        {"MK_VS_CAMANGNEG", "1", 7, true, 1, 0, [] {}, [this] { return cam(kCamHeading); }, -1.5707963f,
         1.5707963f},
    };
    // Each row runs twice, unset before set, so a switch that does nothing fails on its second run
    // and a wrong default on its first.
    for (const Case& c : cases)
        for (const bool with : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with ? " set" : " unset") + " on level " + std::to_string(c.level));
            coop_level_n++;
            wr32(kLevelWord, uint32_t(c.level));
            place(p1_, 0, 0, 0);
            place(p2_, 6, 0, 0);
            if (with) set_switch(c.name, c.value);
            if (c.taken) {
                own_the_view(c.hx, c.hy);
            } else {
                // Neither the view taken nor the match begun: on level 2 the level's camera then
                // keeps its -55, and only MK_VS_CAM brings the look point to the fighters' centre
                // at 3.
                set_versus();
                vs_cam_ours = 0;
                vs_have = 0;
            }
            c.before();
            vs_camera();
            EXPECT_NEAR(c.watch(), with ? c.with : c.without, 1e-4);
            // The rows share one fixture, so switch, walls, pick and safe ground are all put back.
            // Anything left over would change the unset run of the next row.
            set_switch(c.name, nullptr);
            blocks_.clear();
            mk_coop_p2_char_now = "";
            vs_safe_ok[0] = vs_safe_ok[1] = 0;
        }
}

// The heading given at the start is replaced by the one from the fighters toward the axis: (3, 4)
// is 5 away, which gives (-0.6, -0.8). The eye stands 20 behind along it, at 3 + 12 = 15 and 4 +
// 16 = 20.
TEST_F(VsCameraTest, TheTowerLooksInTowardItsAxis) {
    wr32(kLevelWord, 12);
    place(p1_, 3, 4, 0);
    place(p2_, 3, 4, 0);
    own_the_view(1, 0);
    camera_update();
    EXPECT_NEAR(vs_cam_dx, -0.6f, 1e-6);
    EXPECT_NEAR(vs_cam_dy, -0.8f, 1e-6);
    EXPECT_NEAR(cam(kCamEye), 15.0f, 1e-4);
    EXPECT_NEAR(cam(kCamEye + 4), 20.0f, 1e-4);
}

// Player 1 alone gives x 10 and height 1 + 1.5 = 2.5. With player 2 counted it would be x 0 and
// height 4.5.
TEST_F(VsCameraTest, OneFighterDownIsLeftOutOfTheCentre) {
    place(p1_, 10, 0, 1);
    place(p2_, -10, 0, 5);
    coop_down[1] = 1;
    own_the_view(0, 1);
    camera_update();
    EXPECT_EQ(cam(kCamLook), 10.0f);
    EXPECT_EQ(cam(kCamLook + 8), 2.5f);
}

TEST_F(VsCameraTest, FourFightersAllDownAreCentredTogether) {
    own_the_view(0, 1);
    set_switch("MK_VS_TDM", "1");
    set_players(4);
    const float xs[4] = {0, 4, 8, 20};
    uint32_t who[4] = {p1_, p2_, fighter(xs[2], 0, 0), fighter(xs[3], 0, 0)};
    place(p1_, xs[0], 0, 0);
    place(p2_, xs[1], 0, 0);
    // coop_p2 and coop_down[1] belong to the current slot, so the slot must be chosen before they
    // are written. Slots 0 to 2 hold players 2 to 4; player 1's flag is set apart, after the
    // return to slot 0.
    for (int slot = 0; slot < 3; slot++) {
        coop_slot_set(slot);
        coop_p2 = who[slot + 1];
        coop_down[1] = 1;
    }
    coop_slot_set(0);
    coop_down[0] = 1;
    vs_camera();
    EXPECT_EQ(cam(kCamLook), 8.0f);  // the mean of all four
}

TEST_F(VsCameraTest, AFallBelowSafeGroundIsClampedUnlessSwitchedOff) {
    vs_safe_ok[0] = vs_safe_ok[1] = 1;
    vs_safe[0][2] = vs_safe[1][2] = 0;
    own_the_view(0, 1);
    for (const uint32_t faller : {p1_, p2_}) {
        SCOPED_TRACE(faller == p1_ ? "player 1 falls" : "player 2 falls");
        place(p1_, 0, 0, 0);
        place(p2_, 0, 0, 0);
        place(faller, 0, 0, -6.5f);  // more than 6 below
        // The pass before left the switch at "1", so it has to be cleared before the clamped
        // height can be checked for the second faller.
        set_switch("MK_VS_CAMFALL", nullptr);
        camera_update();
        EXPECT_EQ(cam(kCamLook + 8), 1.5f);
        set_switch("MK_VS_CAMFALL", "1");
        camera_update();
        EXPECT_EQ(cam(kCamLook + 8), -3.25f + 1.5f);
    }
}

TEST_F(VsCameraTest, BeforeTheMatchTheLevelsCameraKeepsTheView) {
    // Levels 4 to 9 are the versus camera's from the start: level 2 is not.
    wr32(kLevelWord, 2);
    set_versus();
    vs_cam_ours = 0;
    vs_have = 0;
    // The fighters' centre is far from the level camera's look point, which would be reason enough
    // to take the view over once the match has begun. With vs_have 0 the distance must not matter.
    place(p1_, 200, 0, 0);
    wrf(camera_ + kCamLook, -55.0f);
    vs_camera();
    EXPECT_EQ(vs_cam_ours, 0);
    EXPECT_EQ(cam(kCamLook), -55.0f);
}

TEST_F(VsCameraTest, OnceTheMatchBeganAFarLevelCameraIsTakenOver) {
    struct Case {
        const char* what;
        float look_x, eye_x;
        int ours;
    } cases[] = {
        {"look 8 away", 8, 8, 0},
        {"look 8.5 away", 8.5f, 8.5f, 1},
        {"eye 26 away", 0, 26, 0},
        {"eye 26.5 away: counts as 99", 0, 26.5f, 1},
    };
    // The centre is at the origin. A look point more than 8 away takes the view over, while
    // exactly 8 does not. An eye more than 26 away makes the distance count as 99, which is past 8
    // even with the look point right on the centre.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coop_level_n++;
        wr32(kLevelWord, 2);
        set_versus();
        vs_cam_ours = 0;
        vs_have = 1;
        wrf(camera_ + kCamLook, c.look_x);
        wrf(camera_ + kCamLook + 4, 0);
        wrf(camera_ + kCamEye, c.eye_x);
        wrf(camera_ + kCamEye + 4, 0);
        LogLines log;
        vs_camera();
        EXPECT_EQ(vs_cam_ours, c.ours);
        EXPECT_EQ(log.has("ours from now"), c.ours == 1) << log.text();
    }
}

TEST_F(VsCameraTest, AWallBehindPullsTheEyeInThenItDriftsOut) {
    wall(-100, -10, 100, -10);
    own_the_view(0, 1);
    vs_cam_dx = 0;
    vs_cam_dy = 1;
    camera_update();
    // Turned toward the open side by the most a call may, pulled in to 0.92
    // of the last clear fraction along the turned heading.
    EXPECT_NEAR(std::atan2(vs_cam_dy, vs_cam_dx) - 1.5707963f, 0.07f, 1e-5);
    // Turned by 0.07, the eye's full 17 reaches 17 x cos 0.07 = 16.958 back in y, so the wall at
    // 10 is met at fraction 0.5897. The last clear fraction lies a little short of that, which
    // puts the eye between about 8.99 and 9.22 behind.
    const float pull = back() / 17.0f;
    EXPECT_GT(pull, 0.92f * 0.575f);
    EXPECT_LT(pull, 0.92f * 0.5897f);
    EXPECT_GE(up(), 2.5f);
    // With the wall gone the eye does not jump back: the pull grows by 0.01 a call, which is 0.17
    // of distance out of 17.
    blocks_.clear();
    camera_update();
    EXPECT_NEAR(back() / 17.0f, pull + 0.01f, 1e-4);
}

TEST_F(VsCameraTest, ThePullIsKeptPerSlot) {
    wall(-100, -10, 100, -10);
    own_the_view(0, 1);
    vs_cam_dx = 0;
    vs_cam_dy = 1;
    camera_update();
    const float pulled = back();
    blocks_.clear();
    coop_slot_set(1);  // player 3's slot: its own pull, from 1
    coop_p2 = p2_;
    camera_update();
    EXPECT_NEAR(back(), 17.0f, 1e-4);
    coop_slot_set(0);
    camera_update();
    // One call's drift from where slot 0 was left. The step run for the other slot neither reset
    // this pull nor moved it on.
    EXPECT_NEAR(back(), pulled + 0.17f, 1e-3);
}

TEST_F(VsCameraTest, TheCamerasDistancesNeverNarrowBelow200) {
    own_the_view(0, 1);  // the game's update writes these words: the versus step alone
    wrf(camera_ + 0x00, 50.0f);
    wrf(camera_ + 0x04, 250.0f);
    // This step remembers 50 for +0x00, but not 250 for +0x04, as it is not under 200. In the
    // second step 40 therefore goes back to 50, while 150 has nothing narrower or wider to be held
    // to and stays.
    vs_camera();
    wrf(camera_ + 0x00, 40.0f);
    wrf(camera_ + 0x04, 150.0f);
    vs_camera();
    EXPECT_EQ(cam(0x00), 50.0f);   // the narrower value written back
    EXPECT_EQ(cam(0x04), 150.0f);  // 250 was never remembered
}

TEST_F(VsCameraTest, TheLineTestPassesBothPointsAndKeepsTheRegisters) {
    g_eax = 0x11111111;
    g_ebx = 0x22222222;
    g_ecx = 0x33333333;
    g_edx = 0x44444444;
    g_esi = 0x55555555;
    g_edi = 0x66666666;
    const uint32_t esp = g_esp;
    // The routine spoils the registers as a real call may. The result comes from the low byte of
    // eax, 01 here, yet the caller must find eax and the others as they were, and the stack
    // pointer too.
    los_->body([](const FakeCall&) {
        g_eax = 0xABCDEF01;
        g_ebx = g_esi = g_edi = 0;
    });
    EXPECT_EQ(vs_los(1, 2, 3, 4, 5, 6), 1);
    ASSERT_EQ(los_->calls.size(), 1u);
    const FakeCall& c = los_->calls[0];
    EXPECT_EQ(c.ecx, 0u);
    EXPECT_EQ(c.ra, 0x000D19A2u);
    EXPECT_EQ(c.arg(1), c.arg(0) + 16);  // the first point at the top of the stack
    // Each point is passed as four floats, x, y, z and a 1, so the second begins 16 bytes after
    // the first.
    const float want[8] = {1, 2, 3, 1, 4, 5, 6, 1};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rdf(c.arg(0) + 4 * i), want[i]) << i;
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ebx, 0x22222222u);
    EXPECT_EQ(g_ecx, 0x33333333u);
    EXPECT_EQ(g_edx, 0x44444444u);
    EXPECT_EQ(g_esi, 0x55555555u);
    EXPECT_EQ(g_edi, 0x66666666u);
    EXPECT_EQ(g_esp, esp);
    los_->body([](const FakeCall&) { g_eax = 0xFFFFFF00u; });  // only the low byte counts
    EXPECT_EQ(vs_los(1, 2, 3, 4, 5, 6), 0);
}

// The cells take a byte each, so 16 x 16 needs 256 bytes and may end exactly at 0x04000000 or
// 0x88000000, but not one byte later. Cell size, width and height must be above 0, and neither
// side may exceed 4096.
TEST_F(VsCameraTest, APathmapsCellsEndAtTheWindowsEndAtTheLatest) {
    const uint32_t record = guest_ram(0x80);
    wr32(0x004204B0 + 4 * 5, record);
    struct Case {
        int32_t cell, w, h;
        uint32_t cells;
        int usable;
    } cases[] = {
        {2, 16, 16, 0x88000000u - 256, 1},
        {2, 16, 16, 0x88000000u - 255, 0},
        {2, 16, 16, 0x04000000u - 256, 1},
        {2, 16, 16, 0x04000000u - 255, 0},
        {2, 16, 16, 0x0000FFFFu, 0},
        {0, 16, 16, 0x80000000u, 0},
        {2, 4096, 1, 0x80000000u, 1},
        {2, 4097, 1, 0x80000000u, 0},
        {2, 0, 1, 0x80000000u, 0},
        {2, 1, 4096, 0x80000000u, 1},
        {2, 1, 4097, 0x80000000u, 0},
        {2, 1, 0, 0x80000000u, 0},
        {-2, 16, 16, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        wr32(record + 0x68, uint32_t(c.cell));
        wr32(record + 0x6C, c.cells);
        wr32(record + 0x70, uint32_t(c.w));
        wr32(record + 0x74, uint32_t(c.h));
        EXPECT_EQ(vs_pm_usable(5), c.usable);
    }
    wr32(0x004204B0 + 4 * 5, 0);
}

// The record itself at each end of main memory: usable up to 0x3FFFF80,
// though a record at 0x3FFFF81 could still be read whole.
TEST_F(VsCameraTest, APathmapRecordLiesWhereTheRuleSaysAtItsBounds) {
    // The rule wants 0x80 bytes from the record's start: 0x03FFFF80 + 0x80 ends exactly at
    // 0x04000000.
    const uint32_t cells = guest_ram(256);
    struct Case {
        uint32_t record;
        int usable;
    } cases[] = {{0x00010000u, 1}, {0x0000FFFFu, 0}, {0x03FFFF80u, 1}, {0x03FFFF81u, 0}, {0x87FFFF81u, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // Fields are written only where the whole record lies in main memory. The other addresses
        // must be refused without being filled in. 0x03FFFF81 does get valid fields, so its
        // refusal can come only from the address.
        const bool mapped = c.record >= 0x10000u && c.record + 0x78 <= 0x04000000u;
        if (mapped) {
            wr32(c.record + 0x68, 2);
            wr32(c.record + 0x6C, cells);
            wr32(c.record + 0x70, 16);
            wr32(c.record + 0x74, 16);
        }
        wr32(0x004204B0 + 4 * 5, c.record);
        EXPECT_EQ(vs_pm_usable(5), c.usable);
        if (mapped) vavodo_fill(c.record + 0x68, 0, 0x10);
    }
    wr32(0x004204B0 + 4 * 5, 0);
}

// Indexes outside the table are refused though the words beside it name a
// usable pathmap.
TEST_F(VsCameraTest, APathmapIndexOutsideTheTableIsRefused) {
    const uint32_t record = guest_ram(0x80), cells = guest_ram(256);
    wr32(record + 0x68, 2);
    wr32(record + 0x6C, cells);
    wr32(record + 0x70, 16);
    wr32(record + 0x74, 16);
    // For -1 the unsigned product wraps, and the address is the word just before the table,
    // 0x004204AC. All three words name the same good record, so only the index check can refuse -1
    // and 256, while 255 is the last entry.
    for (const int i : {-1, 255, 256}) wr32(0x004204B0 + 4 * uint32_t(i), record);
    EXPECT_EQ(vs_pm_usable(255), 1);
    EXPECT_EQ(vs_pm_usable(256), 0);
    EXPECT_EQ(vs_pm_usable(-1), 0);
    // These words lie at fixed addresses, so they are cleared lest a later test find a pathmap
    // there.
    for (const int i : {-1, 255, 256}) wr32(0x004204B0 + 4 * uint32_t(i), 0);
}

}  // namespace VAVODO_TEST_FILE
