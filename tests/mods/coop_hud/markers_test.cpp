// The player markers: labels over the heroes where the projection puts a
// point above them, the depth probe asked at their heads and answered by the
// test in the presenter's place (answers written, the sequence advanced),
// dimming after 8 covered answers and back after 3 clear ones, the frame
// bounds and the line labels are held below, the colours of co-op, versus
// and team play, the gates, and the pointer rule for the device and view.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "gpu/hud_wide_hooks.h"
#include "gpu/present_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/markers.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "view_scene.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The view's eye 50 behind the heroes' line and 10 up: a hero at x, height
// z lands at frame x 320 + 8 x, y 240 - 8 (z - 10).
constexpr Vec kEye{0.0f, -50.0f, 10.0f};
constexpr uint32_t kHeroByte = 0x004AB69D;
// Players 1 to 4 at x -14.9375 + 10 p: frame x 200.5, 280.5, 360.5, 440.5.
constexpr float kHeroX = -14.9375f;
// Depth answers: d becomes 10 / (d - 0.5); the heads lie 50 away.
constexpr float kClear = 0.7f, kCovered = 0.9f;  // 50 and 25 away

class Markers : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        scene_ = {kEye, guest_ram(0x400), guest_ram(0x1000), guest_ram(0x100)};
        scene_.plant();
        scene_.set_depth(0.5f, 10.0f);
        wr8(kHeroByte, 1);
        for (int p = 0; p < 4; p++) hero_[p] = plant_character(kHeroX + 10.0f * p, 0.0f, 1);
        coop_first_char = hero_[0];
        for (int s = 0; s < 3; s++) take_by_hand(s, hero_[s + 1]);
        xbox_zprobe_seq.store(0);
        xbox_zprobe_n.store(0);
        for (auto& r : xbox_zprobe_req) r.store(-1.0f);
    }
    void TearDown() override {
        xbox_zprobe_seq.store(0);
        xbox_zprobe_n.store(0);
        CoopHudTest::TearDown();
    }

    static void place(uint32_t hero, float x, float z) {
        wrf(hero + 0xF0, x);
        wrf(hero + 0xF8, z);
    }
    // The presenter's answers to the last requests: one depth per entry, the
    // sequence moved on.
    static void answer(float d0, float d1 = kClear, float d2 = kClear, float d3 = kClear) {
        const float d[4] = {d0, d1, d2, d3};
        for (int i = 0; i < 4; i++) xbox_zprobe_res[i].store(d[i]);
        xbox_zprobe_seq.fetch_add(1);
    }
    // One frame of the step; the labels it drew.
    std::vector<DrawnItem> frame() {
        drawn_.clear();
        coop_tags();
        return drawn_;
    }
    static const DrawnItem* label(const std::vector<DrawnItem>& drawn, const char* text) {
        for (const DrawnItem& d : drawn)
            if (d.text == text) return &d;
        return nullptr;
    }

    ViewScene scene_{};
    uint32_t hero_[4] = {};
};

// Frame y 240 - 8 (z - 10) for a hero at z = 0 with the default heights:
// top at 5.6 (fy 275.2), the label 14 above it (261.2).
TEST_F(Markers, EachHeroCarriesHisLabelOverHisHead) {
    const std::vector<DrawnItem> drawn = frame();
    ASSERT_EQ(drawn.size(), 2u);
    const int32_t x[2] = {170, 250};  // frame x 320 + 8 x, less half the label
    for (int p = 0; p < 2; p++) {
        const DrawnItem& d = drawn[p];
        EXPECT_EQ(d.text, p == 0 ? "P1" : "P2");
        EXPECT_EQ(d.element, coop_tag_el + HudModel::kItemBytes * p);
        EXPECT_EQ(d.ra, HudModel::kOwnDrawRa);
        EXPECT_EQ(d.x, x[p]);
        EXPECT_EQ(d.y, 236);  // (261.2 - 240) / 0.93 + 240 - 26
        EXPECT_EQ(d.w, 60);
        EXPECT_EQ(d.h, 30);
        EXPECT_EQ(d.colour, HudModel::kPlayerColour[p]);
        EXPECT_EQ(xbox_hud_own_col[p].load(), HudModel::kPlayerColour[p]);
    }
    // The depth requests at the heads (0.75 of 5.6 up: frame y 286.4).
    EXPECT_EQ(xbox_zprobe_n.load(), 2);
    EXPECT_NEAR(xbox_zprobe_req[0].load(), 200.5f, 1e-3f);
    EXPECT_NEAR(xbox_zprobe_req[1].load(), 286.4f, 1e-3f);
    EXPECT_NEAR(xbox_zprobe_req[2].load(), 280.5f, 1e-3f);
    EXPECT_EQ(xbox_zprobe_req[4].load(), -1.0f);
    // The text template's other fields stay.
    EXPECT_EQ(rd32(coop_tag_el + app::MenuElement::kFont), 3u);
}

TEST_F(Markers, TheHeightComesFromTheHero) {
    struct Case {
        const char* pick;
        uint8_t hero_byte;
        float height;
    };
    const Case cases[] = {
        {"borrik", 1, 3.6f}, {"pellin", 1, 3.4f}, {"tobbel", 1, 3.4f}, {"ferrin", 1, 3.4f},
        {"tullo", 1, 3.4f},  {"ithvane", 1, 5.6f}, {"borrikx", 1, 5.6f}, {nullptr, 3, 5.6f},
    };
    for (const Case& c : cases) {
        mk_coop_p2_char_now = c.pick;  // slot 0 is live: player 2's pick
        wr8(kHeroByte, c.hero_byte);
        frame();
        EXPECT_NEAR(xbox_zprobe_req[3].load(), 240.0f - 8.0f * (0.75f * c.height - 10.0f), 1e-3f) << c.pick;
        EXPECT_NEAR(xbox_zprobe_req[1].load(), 240.0f - 8.0f * (0.75f * (c.hero_byte == 3 ? 3.6f : 5.6f) - 10.0f),
                    1e-3f);
    }
    mk_coop_p2_char_now = nullptr;
    // MK_COOP_TAGZ: one height for all, no lift.
    set_switch("MK_COOP_TAGZ", "2.5");
    const std::vector<DrawnItem> drawn = frame();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].y, 278);  // frame y 300: 60 / 0.93 + 214
    EXPECT_NEAR(xbox_zprobe_req[1].load(), 240.0f - 8.0f * (0.75f * 2.5f - 10.0f), 1e-3f);
}

TEST_F(Markers, AHeroBehindAWallIsDimmedAfterEightCoveredAnswersAndBackAfterThree) {
    struct Step {
        bool covered;
        uint32_t alpha;  // player 1's label after the answer
    };
    // Seven covered answers, a clear one, eight covered: dimmed; a frame with
    // no new answer keeps it; two clear ones, then the third shows it again.
    std::vector<Step> steps;
    for (int i = 0; i < 7; i++) steps.push_back({true, 0xFF});
    steps.push_back({false, 0xFF});
    for (int i = 0; i < 7; i++) steps.push_back({true, 0xFF});
    steps.push_back({true, 0x50});
    steps.push_back({false, 0x50});
    steps.push_back({false, 0x50});
    steps.push_back({false, 0xFF});
    frame();
    for (size_t i = 0; i < steps.size(); i++) {
        answer(steps[i].covered ? kCovered : kClear);
        const std::vector<DrawnItem> drawn = frame();
        const DrawnItem* p1 = label(drawn, "P1");
        ASSERT_NE(p1, nullptr) << i;
        EXPECT_EQ(p1->colour >> 24, steps[i].alpha) << i;
        EXPECT_EQ(p1->colour & 0xFFFFFFu, 0xFFA040u);
        EXPECT_EQ(label(drawn, "P2")->colour, HudModel::kPlayerColour[1]) << i;  // his answers are clear
        if (i == 15) {
            const std::vector<DrawnItem> again = frame();  // no new answers: still dimmed
            EXPECT_EQ(label(again, "P1")->colour >> 24, 0x50u);
        }
    }
    EXPECT_EQ(coop_tag_hidden[0], 0);
}

TEST_F(Markers, HidingSwitches) {
    struct Case {
        const char* name;
        bool drawn;
        uint32_t alpha;
    };
    const Case cases[] = {{nullptr, true, 0x50}, {"MK_COOP_TAGHIDE", false, 0}, {"MK_COOP_NOTAGHIDE", true, 0xFF}};
    for (const Case& c : cases) {
        coop_hud_markers_reset_for_tests();
        if (c.name) set_switch(c.name, "1");
        for (int i = 0; i < 8; i++) {
            answer(kCovered);
            frame();
        }
        answer(kCovered);
        const std::vector<DrawnItem> drawn = frame();
        const DrawnItem* p1 = label(drawn, "P1");
        EXPECT_EQ(p1 != nullptr, c.drawn) << (c.name ? c.name : "dimmed");
        if (p1) {
            EXPECT_EQ(p1->colour >> 24, c.alpha);
        }
        EXPECT_NE(label(drawn, "P2"), nullptr);
        if (c.name) set_switch(c.name, nullptr);
    }
    // Covered means nearer than the head less 3: 47.5 away is clear.
    coop_hud_markers_reset_for_tests();
    for (int i = 0; i < 9; i++) {
        answer(0.5f + 10.0f / 47.5f);
        frame();
    }
    EXPECT_EQ(coop_tag_hidden[0], 0);
    for (int i = 0; i < 8; i++) {
        answer(0.5f + 10.0f / 46.5f);
        frame();
    }
    EXPECT_EQ(coop_tag_hidden[0], 1);
}

TEST_F(Markers, LabelsStayInsideTheFrameAndBelowLine124) {
    // With lift 0 and one height of 10, the label's frame y is 240 - 8 z and
    // its x 320 + 8 x for player 1 at x, z.
    set_switch("MK_COOP_TAGZ", "10");
    struct Case {
        float x, z;
        bool high;
        int32_t ex, ey;  // -1000: not drawn
    };
    auto ey = [](float y) { return static_cast<int32_t>((y - 240.0f) / 0.93f + 214.0f); };
    const Case cases[] = {
        {0.0f, 22.5f, false, 290, ey(124.0f)},  // frame y 60: held at 124
        {0.0f, 22.5f, true, 290, ey(60.0f)},
        {0.0f, 29.1875f, true, 290, ey(14.0f)},   // 6.5: raised to 14
        {0.0f, 34.9375f, true, 290, ey(14.0f)},   // -39.5 too
        {0.0f, 35.0625f, true, -1000, 0},         // -40.5: out
        {0.0f, -28.9375f, true, 290, ey(471.5f)},
        {0.0f, -29.0625f, true, -1000, 0},        // 472.5
        {-38.9375f, 0.0f, false, -21, 0},         // frame x 8.5: -21.5 truncated
        {-39.0625f, 0.0f, false, -1000, 0},       // 7.5
        {38.9375f, 0.0f, false, 601, 0},          // 631.5
        {39.0625f, 0.0f, false, -1000, 0},        // 632.5
    };
    for (const Case& c : cases) {
        set_switch("MK_COOP_TAGHIGH", c.high ? "1" : nullptr);
        place(hero_[0], c.x, c.z);
        const std::vector<DrawnItem> drawn = frame();
        const DrawnItem* p1 = label(drawn, "P1");
        if (c.ex == -1000) {
            EXPECT_EQ(p1, nullptr) << c.x << " " << c.z;
            continue;
        }
        ASSERT_NE(p1, nullptr) << c.x << " " << c.z;
        EXPECT_EQ(p1->x, c.ex) << c.x << " " << c.z;
        if (c.x == 0.0f) {
            EXPECT_EQ(p1->y, c.ey) << c.z;
        }
    }
}

TEST_F(Markers, VersusAndTeamColoursAndTheDownedGrey) {
    set_players(4);
    set_versus_on(1);
    set_vs_team(1);
    struct Case {
        int ffa;
        uint32_t colour[4];
    };
    const Case cases[] = {
        {0, {0xFF1888FFu, 0xFF8A8C8Au, 0xFF1888FFu, 0xFF2828FFu}},
        {1, {0xFF2828FFu, 0xFF8A8C8Au, 0xFFFF4020u, 0xFF00FF80u}},
    };
    coop_down[1] = 1;  // player 2 (the live slot) is down
    for (const Case& c : cases) {
        set_vs_ffa(c.ffa);
        const std::vector<DrawnItem> drawn = frame();
        ASSERT_EQ(drawn.size(), 4u);
        const char* names[4] = {"P1", "P2", "P3", "P4"};
        for (int p = 0; p < 4; p++) {
            EXPECT_EQ(drawn[p].text, names[p]);
            EXPECT_EQ(drawn[p].colour, c.colour[p]) << p;
            EXPECT_EQ(xbox_hud_own_col[p < 2 ? p : p + 2].load(), c.colour[p]);
        }
    }
    // A two-player versus match: the two first colours, players 3 and 4 unmarked.
    coop_down[1] = 0;
    set_vs_team(0);
    set_vs_ffa(0);
    const std::vector<DrawnItem> two = frame();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].colour, 0xFF2828FFu);
    EXPECT_EQ(two[1].colour, 0xFF1888FFu);
    // Dimmed for the test: players 2 to 4.
    set_switch("MK_COOP_TAGDIMTEST", "1");
    const std::vector<DrawnItem> dim = frame();
    EXPECT_EQ(dim[0].colour, 0xFF2828FFu);
    EXPECT_EQ(dim[1].colour, 0x501888FFu);
}

TEST_F(Markers, GatesLeaveNoLabelsAndNoRequests) {
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        uint8_t gameover;
    };
    const Case cases[] = {
        {"player_icons 0", "MK_COOP_ICONS", "0", 0},
        {"no markers", "MK_COOP_NOTAGS", "1", 0},
        {"game over", nullptr, nullptr, 0x01},
    };
    for (const Case& c : cases) {
        if (c.name) set_switch(c.name, c.value);
        coop_gameover = c.gameover;
        xbox_zprobe_n.store(3);
        EXPECT_TRUE(frame().empty()) << c.what;
        EXPECT_EQ(xbox_zprobe_n.load(), 0) << c.what;
        EXPECT_EQ(xbox_zprobe_req[0].load(), -1.0f) << c.what;
        if (c.name) set_switch(c.name, nullptr);
    }
    coop_gameover = 0xFE;  // other bits than game over
    EXPECT_EQ(frame().size(), 2u);
}

TEST_F(Markers, WithoutTheViewTheCameraPlacesThemAndWithoutTheDeviceNothingDoes) {
    // The camera 10 behind the view's eye places them (60 away: player 1 at
    // frame x 160).
    coop_persp_obj = 0x88000000u;
    const std::vector<DrawnItem> drawn = frame();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "P1");
    wr32(ViewScene::kDeviceWord, 0xFFFFFFF0u);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(xbox_zprobe_n.load(), 0);
    // The view alone is enough again; with no device a depth answer is far away.
    coop_persp_obj = scene_.view;
    answer(kCovered);
    EXPECT_EQ(frame().size(), 2u);
}

TEST_F(Markers, PlayersThreeAndFourInCloneMode) {
    set_players(4);
    const std::vector<DrawnItem> drawn = frame();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2].text, "P3");
    EXPECT_EQ(drawn[3].colour, HudModel::kPlayerColour[3]);
    EXPECT_EQ(xbox_zprobe_n.load(), 4);
    set_players(3);
    EXPECT_EQ(frame().size(), 3u);
}

TEST_F(Markers, OverTheHudListsTheyAreLentASlot) {
    set_switch("MK_COOP_TAGSOVER", "1");
    EXPECT_TRUE(frame().empty());
    ASSERT_EQ(coop_tag_slot.list, HudModel::kLastList);
    EXPECT_EQ(hud_list_table(coop_tag_slot.list), coop_tag_el);
    EXPECT_EQ(hud_list_count(coop_tag_slot.list), 2u);
    EXPECT_EQ(rd8(coop_tag_el + app::MenuElement::kOn), 1);
}

TEST_F(Markers, ProbeLogLines) {
    set_switch("MK_COOP_ZPROBELOG", "1");
    coop_p2_t0 = static_cast<uint32_t>(now()) - 250;
    place(hero_[0], -14.75f, 0.0f);  // frame x 202 and 282
    place(hero_[1], -4.75f, 0.0f);
    LogLines log;
    frame();
    // Feet request: entry 2 at player 1's feet 4 under him, the count 3 or more.
    EXPECT_NEAR(xbox_zprobe_req[4].load(), 202.0f, 1e-3f);
    EXPECT_NEAR(xbox_zprobe_req[5].load(), 240.0f + 8.0f * 14.0f, 1e-3f);
    EXPECT_EQ(xbox_zprobe_n.load(), 3);
    answer(kClear, kCovered, 0.5f + 10.0f / 40.0f);
    frame();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[ZPROBE] t 250 ms: P1 shown, P2 shown\n"), 1u);
    EXPECT_EQ(count_of(text, "[ZPROBE] test: 4 under player 1's feet at 202,352: 50.0 away; depth there 0.750000 = "
                             "40.0 away: hidden by the ground (right)\n"),
              1u);
    EXPECT_EQ(count_of(text, "[ZPROBE] P1 head at 202,286: 50.0 away; depth there 0.700000 = 50.0 away: clear\n"), 1u);
    EXPECT_EQ(count_of(text, "[ZPROBE] P2 head at 282,286: 50.0 away; depth there 0.900000 = 25.0 away: something "
                             "in front\n"),
              1u);
    // Feet outside the frame ask nothing.
    place(hero_[0], -45.0f, 0.0f);  // frame x -40
    xbox_zprobe_req[4].store(-1.0f);
    frame();
    EXPECT_EQ(xbox_zprobe_req[4].load(), -1.0f);
    EXPECT_EQ(xbox_zprobe_n.load(), 2);
}

TEST_F(Markers, TagLogLines) {
    set_switch("MK_COOP_TAGLOG", "1000");
    place(hero_[0], -14.5f, 0.0f);  // frame x 204
    LogLines log;
    for (const uint32_t step : {0u, 500u, 500u, 2000u}) {
        advance_ms(step);
        answer(kCovered);
        frame();
    }
    for (int i = 0; i < 10; i++) {
        advance_ms(1000);
        answer(kCovered);
        frame();
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPTAG] icons setting 1, game over 0\n"), 3u);
    // Player 1's dumps every 3000 ms: at 0, 3000, 6000, 9000 and 12000.
    std::string view = "[COOPTAG] device " + hex_word(scene_.device) + " view:";
    for (int i = 0; i < 16; i++) view += " 0.000";
    EXPECT_EQ(count_of(text, view + " | proj: 2.000 "), 5u);
    std::string proj = " | proj:";
    for (const char* v : {"2.000", "0.000", "0.000", "0.000", "0.000", "4.000", "0.000", "0.000", "0.000", "0.000",
                          "0.500", "0.000", "0.000", "0.000", "10.000", "0.000"})
        proj += std::string(" ") + v;
    EXPECT_EQ(count_of(text, proj + "\n"), 5u);
    EXPECT_EQ(count_of(text, "[COOPTAG] camera " + hex_word(scene_.camera) + ": 0:0.00 4:0.00"), 5u);
    EXPECT_EQ(count_of(text, " 40:0.00 44:-50.00 48:10.00 4C:0.00 50:0.00 54:-60.00 58:10.00 "), 5u);
    EXPECT_EQ(count_of(text, "[COOPTAG] P1 at -14.50 0.00 0.00\n"), 5u);
    EXPECT_EQ(count_of(text, "[COOPTAG] P1 projects: 1 -> 204.0 265.6\n"), 5u);
    // The head lines every 1000 ms: at 0, 1000 and 3000, then each second.
    EXPECT_EQ(count_of(text, "[COOPTAG] P1 head -14.5 0.0 6.8 -> frame 204,275 -> HUD 204,263 (wide x1.00)\n"), 13u);
    EXPECT_EQ(count_of(text, "[COOPTAG] P2 head "), 13u);
    // Covered from the eighth answer on (at 7000 ms): the line once per 5000 ms.
    EXPECT_EQ(count_of(text, "[COOPTAG] P1's marker dimmed: behind something\n"), 2u);
}

}  // namespace VAVODO_TEST_FILE
