// The co-op HUD's message, block item 4: a downed player's respawn
// countdown, the versus banners small and the round's digits and "FIGHT!"
// large, the rectangle the widescreen placement leaves alone and the owned
// colour key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "gpu/hud_wide_hooks.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

constexpr uint32_t kMessage = 0xFF3F41FDu, kBanner = 0xFF40E0FFu, kFight = 0xFF2020FFu;

class HudMessageTest : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        coop_el_block();
        // The rating popup's word, the large countdown's template, in a font of its own.
        wr32(HudModel::gauge_item(14) + E::kFont, 5);
        wr32(HudModel::gauge_item(14) + E::kKind, E::kTextBox);
    }
    static uint32_t message() { return coop_el(4); }
    static int32_t field(uint32_t offset) { return item_i32(message(), offset); }
    static uint8_t shown() { return rd8(message() + E::kOn); }
    static std::string text() { return hud_item_text(message()); }
    static uint32_t own_key() { return xbox_hud_own_col[4].load(); }
    struct Rect {
        float x0, x1, y0, y1, on;
    };
    static Rect excl() {
        return {xbox_hud_excl.x0.load(), xbox_hud_excl.x1.load(), xbox_hud_excl.y0.load(), xbox_hud_excl.y1.load(),
                xbox_hud_excl.on.load()};
    }
    // The frame y of a HUD y, as the placement sees the picture.
    static float frame_y(double y) { return static_cast<float>((y - 240.0) * 0.93 + 240.0); }

    static void set_versus(int on) { set_versus_on(on); }
    static void set_banner(const char* words, int32_t left_ms) {
        std::memset(vs_text, 0, sizeof vs_text);
        std::strncpy(vs_text, words, sizeof vs_text - 1);
        vs_banner_until = coop_now() + static_cast<uint32_t>(left_ms);
    }
    // Player 1 (which 0) or the live slot's player (which 1) down for `ms`.
    static void put_down(int which, uint32_t ms) {
        coop_down[which] = 1;
        coop_down_t[which] = static_cast<int>(coop_now() - ms);
    }
};

TEST_F(HudMessageTest, TheCountdownIsThatOfTheDownedPlayerRoundedUpToWholeSeconds) {
    set_coop_mode(1);  // outside clone mode the countdown texts stay empty: the item keeps its own
    set_switch("MK_COOP_RESPAWN", "30000");
    struct Case {
        int p1, p2;       // down
        uint32_t down_ms;  // how long the downed player (player 2 first) has been down
        const char* text;
    };
    const Case cases[] = {
        {1, 1, 12200, "P2 RESPAWN 18"},  // both down: player 2's
        {0, 1, 12200, "P2 RESPAWN 18"},
        {1, 0, 100, "P1 RESPAWN 30"},
        {1, 0, 28999, "P1 RESPAWN 2"},
        {1, 0, 29000, "P1 RESPAWN 1"},
        {1, 0, 29999, "P1 RESPAWN 1"},   // the last millisecond of the wait
        {1, 0, 30000, "P1 RESPAWN 0"},   // the wait is over
        {1, 0, 45000, "P1 RESPAWN 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" ") + std::to_string(c.down_ms));
        coop_down[0] = coop_down[1] = 0;
        if (c.p2) put_down(1, c.down_ms);
        if (c.p1) put_down(0, c.p2 ? 500 : c.down_ms);
        reset_hud_hooks();
        coop_hud_message();
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(shown(), 1);
        EXPECT_EQ(rd32(message() + E::kColour), kMessage);
        EXPECT_EQ(own_key(), kMessage);
        EXPECT_EQ(field(E::kX), 220);
        EXPECT_EQ(field(E::kY), 96);
        EXPECT_EQ(field(E::kW), 200);
        EXPECT_EQ(field(E::kH), 30);
        // The rest is the ammo count's, the template of every text.
        EXPECT_EQ(field(E::kFont), 3);
        EXPECT_EQ(rd32(message() + E::kKind), E::kTextBox);
        const Rect r = excl();
        EXPECT_EQ(r.x0, 220.0f);
        EXPECT_EQ(r.x1, 405.0f);
        EXPECT_FLOAT_EQ(r.y0, frame_y(88.0f));
        EXPECT_FLOAT_EQ(r.y1, frame_y(134.0f));
        EXPECT_EQ(r.on, 0.0f);
    }
}

TEST_F(HudMessageTest, NobodyDownHidesTheMessageAndOwnsNoColour) {
    set_coop_mode(1);
    xbox_hud_own_col[4].store(0x00123456u);
    xbox_hud_excl.on.store(1.0f);
    coop_hud_message();
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(own_key(), 0u);
    EXPECT_EQ(excl().on, 0.0f);
    EXPECT_EQ(rd32(message() + E::kColour), kMessage);
}

TEST_F(HudMessageTest, InCloneModeTheFirstCountdownTextReplacesTheItemsOwn) {
    set_coop_mode(3);
    set_players(3);
    set_switch("MK_COOP_RESPAWN", "30000");
    coop_first_char = plant_character({});
    take_by_hand(0, plant_character({}));
    take_by_hand(1, plant_character({}));
    // Both down: player 1's text comes first, player 2's is a picture of its own.
    put_down(0, 100);
    put_down(1, 12200);
    coop_hud_message();
    EXPECT_EQ(text(), "P1 RESPAWN 30");
    EXPECT_STREQ(coop_rs_more[0], "P2 RESPAWN 18");
    EXPECT_EQ(coop_rs_y.load(), 96);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(own_key(), kMessage);

    // Only player 3 down: the message of nobody on this side, still shown.
    coop_down[0] = coop_down[1] = 0;
    coop_slot_set(1);
    put_down(1, 5000);
    coop_slot_set(0);
    coop_hud_message();
    EXPECT_EQ(text(), "P3 RESPAWN 25");
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(own_key(), kMessage);
}

TEST_F(HudMessageTest, TheMessageLineFollowsTheSwitch) {
    set_coop_mode(1);
    put_down(1, 0);
    for (const char* y : {"150", "-20", "0", "2147483647", "-2147483648"}) {
        set_switch("MK_COOP_CNTY", y);
        coop_hud_message();
        EXPECT_EQ(field(E::kY), std::atoi(y)) << y;
        EXPECT_FLOAT_EQ(excl().y0, frame_y(std::atof(y) - 8)) << y;
        EXPECT_FLOAT_EQ(excl().y1, frame_y(std::atof(y) + 38)) << y;
    }
}

TEST_F(HudMessageTest, WhileABossBarIsUpTheMessageSitsLower) {
    set_coop_mode(1);
    set_switch("MK_COOP_CNTY", "150");
    put_down(1, 0);
    // A boss's bar: seven pieces, the frame fourth at the top, the portrait after it.
    std::vector<HudItemPlan> bar(7);
    for (HudItemPlan& p : bar) p.x = 300, p.y = 100, p.w = 10, p.h = 10;
    bar[3].y = 20, bar[3].w = 256, bar[3].h = 64;
    bar[4].w = 64, bar[4].h = 64;
    plant_list(12, bar);
    coop_hud_message();
    EXPECT_EQ(field(E::kY), 180);
    EXPECT_FLOAT_EQ(excl().y0, frame_y(172.0));
    EXPECT_FLOAT_EQ(excl().y1, frame_y(218.0));
    EXPECT_EQ(coop_rs_y.load(), 0);  // outside clone mode the countdown texts are not placed

    // Not moving the boss bars: the switch's line.
    set_switch("MK_COOP_NOBOSSBARMOVE", "");
    coop_hud_message();
    EXPECT_EQ(field(E::kY), 150);
}

TEST_F(HudMessageTest, ARoundDigitOrFightShowsLargeAndEverythingElseAsASmallBanner) {
    set_coop_mode(3);
    set_versus(1);
    put_down(1, 1000);  // no countdown in versus
    struct Case {
        const char* words;
        bool large;
    };
    const Case cases[] = {
        {"3", true},      {"1", true},       {"9", true},      {"FIGHT!", true}, {"0", false},
        {"10", false},    {"FIGHT", false},  {"fight!", false}, {"FIGHT!!", false},
        {"ROUND 2   P1 0 - 1 P2", false},    {":", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        set_banner(c.words, 700);
        reset_hud_hooks();
        coop_hud_message();
        EXPECT_EQ(text(), c.words);
        EXPECT_EQ(shown(), 1);
        EXPECT_EQ(own_key(), 0u);
        EXPECT_EQ(coop_rs_first[0], 0);
        const Rect r = excl();
        EXPECT_EQ(r.on, 1.0f);
        if (c.large) {
            EXPECT_EQ(rd32(message() + E::kPicture), rd32(HudModel::gauge_item(14) + E::kPicture));
            EXPECT_EQ(field(E::kFont), 5);
            EXPECT_EQ(field(E::kX), 170);
            EXPECT_EQ(field(E::kY), 170);
            EXPECT_EQ(field(E::kW), 300);
            EXPECT_EQ(field(E::kH), 60);
            EXPECT_EQ(rd32(message() + E::kColour), std::strlen(c.words) > 1 ? kFight : kBanner);
            EXPECT_EQ(r.x0, 150.0f);
            EXPECT_EQ(r.x1, 490.0f);
            EXPECT_FLOAT_EQ(r.y0, 165.6f);
            EXPECT_EQ(r.y1, 240.0f);
        } else {
            EXPECT_EQ(field(E::kFont), 3);
            EXPECT_EQ(field(E::kX), 120);
            EXPECT_EQ(field(E::kY), 96);
            EXPECT_EQ(field(E::kW), 400);
            EXPECT_EQ(field(E::kH), 30);
            EXPECT_EQ(rd32(message() + E::kColour), kBanner);
            EXPECT_EQ(r.x0, 120.0f);
            EXPECT_EQ(r.x1, 520.0f);
            EXPECT_FLOAT_EQ(r.y0, frame_y(88.0f));
            EXPECT_FLOAT_EQ(r.y1, frame_y(134.0f));
        }
    }
}

TEST_F(HudMessageTest, TheCountdownSwitchesChangeItsLookAndTheRectangle) {
    set_coop_mode(3);
    set_versus(1);
    set_banner("3", 700);
    set_switch("MK_VS_SMALLCD", "0");
    coop_hud_message();
    EXPECT_EQ(field(E::kX), 120);
    EXPECT_EQ(field(E::kW), 400);

    set_switch("MK_VS_SMALLCD", nullptr);
    set_switch("MK_VS_CDFONT", "7");
    coop_hud_message();
    EXPECT_EQ(field(E::kFont), 7);

    // The template: any item of the gauge array, else the popup's word.
    set_switch("MK_VS_CDFONT", nullptr);
    struct Case {
        const char* element;
        uint32_t item;
    };
    const Case cases[] = {{"5", 5}, {"0", 0}, {"15", 15}, {"16", 14}, {"-1", 14}, {"x", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        set_switch("MK_VS_CDEL", c.element);
        coop_hud_message();
        EXPECT_EQ(rd32(message() + E::kPicture), rd32(HudModel::gauge_item(c.item) + E::kPicture));
        EXPECT_EQ(field(E::kX), 170);
    }

    // Without the rectangle for banners the large countdown still has its own.
    set_switch("MK_VS_CDEL", nullptr);
    set_switch("MK_COOP_NOHUDEXCL", "0");
    coop_hud_message();
    EXPECT_EQ(excl().on, 1.0f);
    EXPECT_EQ(excl().x0, 150.0f);
    set_banner("P1 WINS", 700);
    xbox_hud_excl.on.store(1.0f);
    coop_hud_message();
    EXPECT_EQ(excl().on, 0.0f);
    EXPECT_EQ(excl().x0, 120.0f);
    EXPECT_EQ(shown(), 1);
}

TEST_F(HudMessageTest, ABannerShowsUntilItsTimeAndVersusShowsNothingElse) {
    set_coop_mode(3);
    set_versus(1);
    put_down(0, 1000);
    put_down(1, 1000);
    struct Case {
        const char* words;
        int32_t left_ms;
        uint8_t shown;
    };
    const Case cases[] = {
        {"3", 1, 1},   // the last millisecond
        {"3", 0, 0},   // its time has come
        {"3", -5000, 0},
        {"", 700, 0},  // no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left_ms);
        set_banner(c.words, c.left_ms);
        xbox_hud_own_col[4].store(0x00123456u);
        coop_hud_message();
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(own_key(), 0u);
        EXPECT_EQ(coop_rs_first[0], 0);
    }
    // Outside versus the banner is not drawn: the countdown is.
    set_versus(0);
    set_coop_mode(1);
    set_switch("MK_COOP_RESPAWN", "30000");
    set_banner("3", 700);
    coop_hud_message();
    EXPECT_EQ(text(), "P2 RESPAWN 29");
    EXPECT_EQ(field(E::kX), 220);
}

}  // namespace VAVODO_TEST_FILE
