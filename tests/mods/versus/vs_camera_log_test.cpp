// The versus camera's diagnostics: each quiet without its switch, each line
// at its own pace, the word logs and dumps, and the top-down survey with one
// screenshot per cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "arena_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_camera_log.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

class VsCameraLog : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        own_the_view(0, 1);
        now() += 1;  // stored times are odd: an odd clock keeps the paces exact
        char none[260];
        present_dump_take(none, sizeof none);
    }
    void TearDown() override {
        char none[260];
        present_dump_take(none, sizeof none);
        ArenaBench::TearDown();
    }
    // One camera step `ms` after the last, its standard error.
    std::string step(uint32_t ms) {
        now() += ms;
        LogLines log;
        vs_camera();
        return log.text();
    }
};

TEST_F(VsCameraLog, EveryDiagnosticIsQuietWithoutItsSwitch) {
    wall(-100, -10, 100, -10);
    for (int i = 0; i < 3; i++) {
        const std::string text = step(1600);
        for (const char* tag : {"[VSCAM]", "[VSFOV]", "[CAMW]", "[CAMD]"}) EXPECT_EQ(count_of(text, tag), 0u) << tag;
    }
    EXPECT_STREQ(present_dump_pending_for_tests(), "");
}

TEST_F(VsCameraLog, TheCameraLogKeepsEachLineToItsPace) {
    set_switch("MK_VS_CAMLOG", "1");
    wall(-100, -10, 100, -10);  // level 7: the pull-in's line
    wrf(camera_ + 0x00, 4.0f);
    struct Step {
        uint32_t after;
        float fov;        // the camera's +0x00 before the step
        int type;         // its byte +0x178
        bool far_copy;    // the game's eye copy moved away
        size_t pull, line, fov_lines, type_lines, copy;
    } steps[] = {
        // The first step logs every line (the eye also moved in from the
        // view before the wall, far from the game's copy).
        {0, 4.0f, 0, false, 1, 1, 1, 1, 1},
        {400, 4.1875f, 0, true, 0, 0, 0, 0, 0},  // +0 moved 0.1875: no [VSFOV]
        {200, 4.25f, 5, true, 0, 1, 1, 1, 0},    // 600 since the twice-a-second line
        {399, 4.25f, 5, true, 0, 0, 0, 0, 0},    // 999 since the once-a-second lines
        {1, 4.25f, 5, true, 1, 0, 0, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(now());
        wrf(camera_ + 0x00, s.fov);
        wr8(camera_ + 0x178, uint8_t(s.type));
        if (s.far_copy) wrf(camera_ + kCamEye2, cam(kCamEye) + 10.0f);
        const std::string text = step(s.after);
        EXPECT_EQ(count_of(text, "[VSCAM] look "), s.pull) << text;
        EXPECT_EQ(count_of(text, "[VSCAM] t "), s.line) << text;
        EXPECT_EQ(count_of(text, "[VSFOV] "), s.fov_lines) << text;
        EXPECT_EQ(count_of(text, "[VSCAM] +178 "), s.type_lines) << text;
        EXPECT_EQ(count_of(text, "[VSCAM] the game's eye "), s.copy) << text;
    }
}

TEST_F(VsCameraLog, TheWordLogListsTheFirst32FloatsEveryOneAndAHalfSeconds) {
    set_switch("MK_VS_CAMW", "1");
    wrf(camera_ + 0x10, 2.5f);
    wrf(camera_ + 0x7C, -1.25f);  // past the 32 floats
    EXPECT_EQ(count_of(step(0), "[CAMW] P1 0.0 0.0 |"), 1u);
    EXPECT_EQ(count_of(step(1499), "[CAMW]"), 0u);
    const std::string text = step(1);
    EXPECT_EQ(count_of(text, "[CAMW]"), 1u);
    EXPECT_NE(text.find(" 10:2.50"), std::string::npos) << text;
    EXPECT_NE(text.find(" 7C:"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 80:"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, ":"), 32u) << text;
}

TEST_F(VsCameraLog, TheDumpListsChangedWordsButNotTheLookAndEye) {
    set_switch("MK_VS_CAMDUMP", "1");
    wr32(camera_ + 0x20, 0x40400000u);  // 3.0
    const std::string first = step(0);
    ASSERT_EQ(count_of(first, "[CAMD] t "), 1u) << first;
    const std::string items = first.substr(first.find('|') + 1);
    EXPECT_LE(items.size(), 1100u + 1) << "at most 1100 characters and the newline";
    EXPECT_NE(first.find(" +20 40400000(3.00)"), std::string::npos) << first;
    for (const char* look_or_eye : {" +40 ", " +44 ", " +48 ", " +50 ", " +54 ", " +58 "})
        EXPECT_EQ(first.find(look_or_eye), std::string::npos) << look_or_eye;
    EXPECT_NE(first.find(" +4C "), std::string::npos) << "the word after the look point";
    EXPECT_EQ(count_of(step(699), "[CAMD]"), 0u);
    wr32(camera_ + 0x24, 7);
    const std::string second = step(1);
    EXPECT_EQ(count_of(second, "[CAMD]"), 1u);
    EXPECT_NE(second.find(" +24 00000007("), std::string::npos) << second;
    EXPECT_EQ(second.find(" +20 "), std::string::npos) << "unchanged since the first dump: " << second;
}

TEST_F(VsCameraLog, ThePathmapListNamesEachUsablePathmapWhenTheCountChanges) {
    set_switch("MK_VS_PMLIST", "1");
    PathmapPlan a;
    a.index = 2;
    pathmap(a);
    PathmapPlan b;
    b.index = 7;
    b.minx = 100.0f;
    b.miny = 50.0f;
    b.cell = 4;
    b.width = 3;
    b.height = 5;
    pathmap(b);
    coop_level_n++;
    LogLines log;
    EXPECT_EQ(vs_eye_inside(0, 0), 1);
    EXPECT_EQ(vs_eye_inside(0, 0), 1);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[VS] camera: 2 pathmaps in the level\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[VSPM] "), 2u) << text;
    EXPECT_NE(text.find("[VSPM] 7: x 100.0..112.0 y 50.0..70.0 z -6.0..24.0 cell 4, 3x5\n"), std::string::npos)
        << text;
}

TEST_F(VsCameraLog, TheSurveyWalksItsGridOneCellEachTwoAndAHalfSeconds) {
    set_switch("MK_VS_TOPCAM", "-10,0,10,10,10,30");  // 3 columns, 2 rows
    set_switch("MK_VS_TOPDIR", "shots");
    vs_camera_log_reset_for_tests();  // read on the first step below
    struct Step {
        uint32_t after;
        float x, y;
        const char* shot;  // the screenshot asked for at this step
    } steps[] = {
        {0, -10, 10, ""},
        {2000, -10, 10, ""},
        {1, -10, 10, "shots/top_000_-10_10.bmp"},
        {100, -10, 10, ""},  // one per cell
        {399, 0, 10, ""},
        {2001, 0, 10, "shots/top_001_0_10.bmp"},
        {2500 * 2, -10, 0, "shots/top_003_-10_0.bmp"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(now());
        now() += s.after;
        vs_camera();
        EXPECT_EQ(cam(kCamLook), s.x);
        EXPECT_EQ(cam(kCamLook + 4), s.y);
        EXPECT_EQ(cam(kCamLook + 8), 0.0f);
        EXPECT_EQ(cam(kCamEye), s.x);
        EXPECT_EQ(cam(kCamEye + 4), s.y - 0.5f);
        EXPECT_EQ(cam(kCamEye + 8), 30.0f);
        EXPECT_EQ(cam(kCamEye2 + 4), s.y - 0.5f) << "the copies follow";
        char shot[260] = "";
        present_dump_take(shot, sizeof shot);
        EXPECT_STREQ(shot, s.shot);
    }
    now() += 2500 * 3;  // past the sixth cell: the fighters' shot again
    vs_camera();
    EXPECT_EQ(cam(kCamLook), 0.0f);
    EXPECT_EQ(cam(kCamLook + 4), 0.0f);
    EXPECT_EQ(cam(kCamLook + 8), 1.5f);
}

TEST_F(VsCameraLog, ASurveyWithoutAStepIsNoSurvey) {
    set_switch("MK_VS_TOPCAM", "0,0,10,10,0,30");
    vs_camera_log_reset_for_tests();
    now() += 1;
    vs_camera();
    EXPECT_EQ(cam(kCamLook + 8), 1.5f);
    EXPECT_EQ(cam(kCamEye + 8), 11.0f);
}

}  // namespace VAVODO_TEST_FILE
