// Health swords per player: the strip update run for player 1 and then for
// each extra player with his strip swapped in, through the game's real
// update and bar routines. His pieces and silver extension fitted to his
// own upgrades, the skips, the slots of players 3 and 4, the rebuilds at a
// level change and after a skipped frame, his health read through his
// class's getters or his fields, the state line and the strip queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "coop_hud_test.h"
#include "guest/app/health_strip_image.h"
#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using app::Hud;
using app::LevelStatus;
using app::MenuElement;

constexpr uint32_t kScreenId = 0x004AD050;

// A strip set's item field, as the host keeps it.
int32_t set_field(const uint8_t* strip, uint32_t n, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, strip + HudModel::kItemBytes * n + offset, 4);
    return v;
}
uint8_t set_shown(const uint8_t* strip, uint32_t n) { return strip[HudModel::kItemBytes * n + MenuElement::kOn]; }
int32_t guest_field(uint32_t n, uint32_t offset) { return static_cast<int32_t>(rd32(HudModel::strip_item(n) + offset)); }

class SwordUpdate : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        wr32(kScreenId, 6);
        HealthStripImage{.bar_length = 144.0f}.plant();
        // Player 1 at full health, his bar settled at the full 144.
        p1_ = plant_character({});
        wr32(kPlayer, p1_);
        coop_first_char = p1_;
        wr32(Hud::kHealthShown, 100);
        wr32(Hud::kHealthPrevious, 100);
        wr32(Hud::kHealthMax, 100);
        wr32(Hud::kHealthExtraWidth, 0);
        wr32(LevelStatus::kPlayerHealth, 100);
        wr32(LevelStatus::kPlayerMaxHealth, 100);
        wr32(LevelStatus::kPlayerValueA, 12);
        wr32(HudModel::strip_item(7) + MenuElement::kW, 144);
        wr32(HudModel::strip_item(8) + MenuElement::kW, 144);
        wr32(HudModel::strip_item(9) + MenuElement::kW, 0);
        p2_ = plant_character({});
        take_by_hand(0, p2_);
        // The upgrade count answers by the context it is asked in.
        upgrades_ = std::make_unique<FakeFn>(0x000CCA50, 0);
        upgrades_->body([this](const FakeCall&) {
            in_context_ += coop_depth & 1;
            g_eax = (coop_depth & 1) ? his_upgrades_ : 0;
        });
        number_ = std::make_unique<FakeFn>(0x000C91A0, 0);
        number_->args(2);
    }
    void TearDown() override {
        number_.reset();
        upgrades_.reset();
        CoopHudTest::TearDown();
    }
    static void frame() { GuestCall(0x000CCF30).pops(0).result(Result::None).run(); }
    // The template's texture of strip item n.
    static uint32_t game_picture(uint32_t n) { return kPicture + 0x40 * n; }
    // The calls of the upgrade count from the rebuild (the host call's
    // return address) or from the update's body.
    size_t asked_from(uint32_t ra) const {
        size_t n = 0;
        for (const FakeCall& c : upgrades_->recorded()) n += c.ra == ra ? 1 : 0;
        return n;
    }
    uint32_t p1_ = 0, p2_ = 0;
    uint32_t his_upgrades_ = 0;
    int in_context_ = 0;  // calls of the upgrade count inside an extra player's context
    std::unique_ptr<FakeFn> upgrades_, number_;
};

TEST_F(SwordUpdate, PiecesAndSilverFitHisUpgrades) {
    wr32(Hud::kHealthExtraWidth, 41);  // player 1's own bar keeps its silver
    struct Case {
        uint32_t counted, e;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {6, 6}, {7, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted);
        coop_hud_swords_reset_for_tests();
        his_upgrades_ = c.counted;
        // His silver as the update's body finds it swapped in.
        int32_t silver_w = -1;
        uint32_t silver_tex = 0;
        uint8_t silver_on = 0xEE;
        upgrades_->body([&](const FakeCall& call) {
            g_eax = (coop_depth & 1) ? his_upgrades_ : 0;
            if ((coop_depth & 1) && call.ra == 0x000CCF31) {
                silver_w = guest_field(9, MenuElement::kW);
                silver_tex = rd32(HudModel::strip_item(9) + MenuElement::kPicture);
                silver_on = rd8(HudModel::strip_item(9) + MenuElement::kOn);
            }
        });
        LogLines log;
        frame();
        EXPECT_TRUE(log.has("[P2SWORD] his sword set up for his " + std::to_string(c.e) +
                            " health upgrades (player 1's bar: +41)\n"));
        EXPECT_EQ(coop_p2_sword_ok, 1);
        for (uint32_t j = 1; j <= 6; j++) {
            SCOPED_TRACE(j);
            const uint8_t shown = j <= c.e ? 1 : 0;
            EXPECT_EQ(set_shown(coop_sw_p2a, j), shown);
            EXPECT_EQ(set_shown(coop_sw_p2a, j + 9), shown);
            EXPECT_EQ(set_shown(coop_sw_p2a, j + 16), shown);
            // Textures only for his pieces; the last column gets the end pieces.
            const uint32_t top = j > c.e ? game_picture(j) : j == c.e ? 0xD003 : 0xD005;
            const uint32_t middle = j > c.e ? game_picture(j + 9) : j == c.e ? 0xD002 : 0xD004;
            EXPECT_EQ(static_cast<uint32_t>(set_field(coop_sw_p2a, j, MenuElement::kPicture)), top);
            EXPECT_EQ(static_cast<uint32_t>(set_field(coop_sw_p2a, j + 9, MenuElement::kPicture)), middle);
        }
        const uint32_t width = c.e ? 27 * c.e + 1 : 0;
        EXPECT_EQ(coop_sw_p2s[1], width);
        EXPECT_EQ(set_shown(coop_sw_p2a, 9), c.e ? 1 : 0);
        EXPECT_EQ(silver_on, c.e ? 1 : 0);
        if (c.e) {
            EXPECT_EQ(silver_w, static_cast<int32_t>(width));
            EXPECT_EQ(silver_tex, 0xD000u + 7);
        }
        // Player 1's strip keeps his own pieces and silver.
        for (uint32_t j = 1; j <= 6; j++) EXPECT_EQ(rd8(HudModel::strip_item(j) + MenuElement::kOn), 0);
        EXPECT_EQ(rd32(Hud::kHealthExtraWidth), 41u);
    }
}

TEST_F(SwordUpdate, SixUpgradesGiveEighteenPiecesAndASilver163Wide) {
    his_upgrades_ = 6;
    frame();
    int pieces = 0;
    for (int j = 1; j <= 6; j++) pieces += coop_p2_sword_vis(j) + coop_p2_sword_vis(j + 9) + coop_p2_sword_vis(j + 16);
    EXPECT_EQ(pieces, 18);
    EXPECT_EQ(coop_p2_sword_el(5, MenuElement::kPicture), rd32(Hud::picture(5)));
    EXPECT_EQ(coop_p2_sword_el(14, MenuElement::kPicture), rd32(Hud::picture(4)));
    EXPECT_EQ(coop_p2_sword_el(6, MenuElement::kPicture), rd32(Hud::picture(3)));
    EXPECT_EQ(coop_p2_sword_el(15, MenuElement::kPicture), rd32(Hud::picture(2)));
    EXPECT_EQ(coop_sw_p2s[1], 163u);
    EXPECT_EQ(coop_p2_sword_vis(9), 1);
}

TEST_F(SwordUpdate, NoHudInitKeepsPlayerOnesPiecesAndSilver) {
    set_switch("MK_COOP_NOP2HUDINIT", "1");
    wr32(Hud::kHealthExtraWidth, 55);
    wr8(HudModel::strip_item(1) + MenuElement::kOn, 1);
    wr8(HudModel::strip_item(9) + MenuElement::kOn, 1);
    his_upgrades_ = 6;
    LogLines log;
    frame();
    EXPECT_FALSE(log.has("[P2SWORD] his sword set up"));
    EXPECT_EQ(asked_from(0x000D19A2), 0u);
    EXPECT_EQ(coop_sw_p2s[1], 55u);
    EXPECT_EQ(coop_p2_sword_vis(1), 1);
    EXPECT_EQ(coop_p2_sword_vis(2), 0);
    EXPECT_EQ(coop_p2_sword_vis(9), 1);
}

// His bars through the game's own update: a drop of his health falls his
// bar by the game's step from its old length and flashes his strip alone.
TEST_F(SwordUpdate, HisBarsFollowHisHealthNotPlayerOnes) {
    frame();  // his strip starts from player 1's
    EXPECT_EQ(set_field(coop_sw_p2a, 7, MenuElement::kW), 144);
    wr32(p2_ + 0x2FC, 50);
    frame();
    // From 144 (100 of 100) towards 72 (50 of 100): one step of 5.
    EXPECT_EQ(set_field(coop_sw_p2a, 7, MenuElement::kW), 139);
    EXPECT_EQ(set_field(coop_sw_p2a, 8, MenuElement::kW), 139);
    EXPECT_EQ(static_cast<uint32_t>(set_field(coop_sw_p2a, 23, MenuElement::kPicture)), 0xD008u);  // the loss picture
    EXPECT_EQ(coop_sw_p2s[0], 50u);                                                           // his shown health
    EXPECT_EQ(coop_sw_p2s[2], 100u);                                                          // and the one before
    EXPECT_EQ(coop_sw_p2s[5], vavodo_bits(0.5f));  // his flash timer: 4 run down by 3.5
    EXPECT_EQ(coop_sw_p2s[8], 50u);
    EXPECT_EQ(coop_sw_p2s[9], 100u);
    // Player 1's strip and words as his own update left them.
    EXPECT_EQ(guest_field(7, MenuElement::kW), 144);
    EXPECT_EQ(guest_field(8, MenuElement::kW), 144);
    EXPECT_EQ(rd32(HudModel::strip_item(23) + MenuElement::kPicture), game_picture(23));
    EXPECT_EQ(rd32(Hud::kHealthShown), 100u);
    EXPECT_EQ(rd32(Hud::kHealthPrevious), 100u);
    EXPECT_EQ(rd32(Hud::kHealthFlashTimer), vavodo_bits(-3.5f));  // 0 run down once, then below the zero
    EXPECT_EQ(rd32(LevelStatus::kPlayerHealth), 100u);
    EXPECT_EQ(rd32(LevelStatus::kPlayerMaxHealth), 100u);
    EXPECT_EQ(rd32(LevelStatus::kPlayerValueA), 12u);
    // His update ran in his context (the rebuild's count and two updates),
    // entered for it and left after it.
    EXPECT_EQ(asked_from(0x000CCF31), 4u);
    EXPECT_EQ(in_context_, 3);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);
}

TEST_F(SwordUpdate, HisContextHoldsHisCharacterAndASlotStackEntry) {
    uint32_t player = 0;
    int sp = -1, entry = 7;
    upgrades_->body([&](const FakeCall& call) {
        g_eax = 0;
        if ((coop_depth & 1) && call.ra == 0x000CCF31) {
            player = rd32(kPlayer);
            sp = coop_slot_sp;
            entry = coop_slot_ret[0];
        }
    });
    frame();
    EXPECT_EQ(player, p2_);
    EXPECT_EQ(sp, 1);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(SwordUpdate, HealthFromHisClassGettersInsideTheGamesCode) {
    constexpr uint32_t kTable = 0x001741C0;
    wr32(p2_ + 0x2FC, 60);
    wr32(p2_ + 0x300, 120);
    wr32(p2_ + 0x304, 0x7777FFF6);  // ammo -10, the next half set
    // The code's first routine: its fake pops as its row says.
    FakeFn first(0x00012000, 8);
    first.returns_eax(77);
    FakeFn last(0x00123FFF, 0);
    last.returns_eax(154);
    FakeFn before(0x00011FFF, 0), past(0x00124000, 0);
    struct Case {
        uint32_t get, get_max;
        uint32_t health, maximum;
    } cases[] = {
        {0x00012000, 0x00123FFF, 77, 154},
        {0x00123FFF, 0x00012000, 154, 77},
        {0x00011FFF, 0x00123FFF, 60, 120},
        {0x00012000, 0x00124000, 60, 120},
        {0, 0, 60, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.get << " " << c.get_max);
        first.calls.clear();
        last.calls.clear();
        wr32(kTable + LevelStatus::kHealthSlot, c.get);
        wr32(kTable + LevelStatus::kMaxHealthSlot, c.get_max);
        frame();
        EXPECT_EQ(coop_sw_p2s[8], c.health);
        EXPECT_EQ(coop_sw_p2s[9], c.maximum);
        EXPECT_EQ(coop_sw_p2s[10], 0xFFFFFFF6u);
        EXPECT_EQ(coop_sw_p2s[7], 0xFFFFFFF6u);  // the update's count seen, from his ammunition
        for (const FakeFn* f : {&first, &last})
            for (const FakeCall& call : f->recorded()) EXPECT_EQ(call.ecx, p2_);
        EXPECT_EQ(first.count() + last.count(), c.health == 60 ? 0u : 2u);
        EXPECT_EQ(before.count() + past.count(), 0u);
        EXPECT_EQ(rd32(LevelStatus::kPlayerValueA), 12u);
    }
}

TEST_F(SwordUpdate, SkipsAPlayerWithoutAStripOfHisOwn) {
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"ally mode", [&] { set_coop_mode(2); }},
        {"co-op off", [&] { set_coop_mode(0); }},
        {"no character", [&] { coop_p2 = coop_twin = 0xFFFF; }},
        {"beyond the guest", [&] { coop_p2 = coop_twin = 0x88000000; }},
        {"a context live", [&] { coop_depth = 1; }},
        {"the game's player", [&] { wr32(kPlayer, p2_); }},
        {"player 1's silver only", [&] { set_switch("MK_COOP_P1SILVER", "1"); }},
        {"not the play screen", [&] { wr32(kScreenId, 5); }},
        {"not a hero", [&] { wr32(p2_, 0x00174980); }},
        {"not his twin", [&] { coop_twin = p1_; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t player = rd32(kPlayer);
        c.plant();
        coop_p2_sword_ok = 1;
        coop_sw_lv = 0;
        upgrades_->calls.clear();
        LogLines log;
        frame();
        EXPECT_EQ(coop_p2_sword_ok, 0);
        EXPECT_FALSE(log.has("[P2SWORD]"));
        EXPECT_EQ(upgrades_->count(), 1u);  // player 1's update alone
        EXPECT_EQ(set_shown(coop_sw_p2a, 0), 0);
        // Back to a player who draws.
        coop_depth = 0;
        wr32(kPlayer, player);
        wr32(kScreenId, 6);
        wr32(p2_, 0x001741C0);
        coop_p2 = coop_twin = p2_;
        set_coop_mode(3);
        set_switch("MK_COOP_P1SILVER", nullptr);
    }
    frame();
    EXPECT_EQ(coop_p2_sword_ok, 1);
}

TEST_F(SwordUpdate, TheGamesPlayerCharacterKeepsDrawnZero) {
    take_by_hand(0, p1_);
    frame();
    EXPECT_EQ(coop_p2_sword_ok, 0);
    frame();
    EXPECT_EQ(coop_p2_sword_ok, 0);
}

TEST_F(SwordUpdate, PlayersThreeAndFourInTheirOwnSlots) {
    const uint32_t p3 = plant_character({}), p4 = plant_character({});
    wr32(p3 + 0x2FC, 50);
    wr32(p4 + 0x2FC, 25);
    take_by_hand(1, p3);
    take_by_hand(2, p4);
    struct Case {
        int players;
        int32_t ok3, ok4;
    } cases[] = {{2, 0, 0}, {3, 1, 0}, {4, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        coop_hud_swords_reset_for_tests();
        set_players(c.players);
        frame();  // each strip from player 1's, then his update
        EXPECT_EQ(coop_p2_sword_ok, 1);
        EXPECT_EQ(coop_sw_xok[0], c.ok3);
        EXPECT_EQ(coop_sw_xok[1], c.ok4);
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(set_field(coop_sw_p2a, 7, MenuElement::kW), 144);
        EXPECT_EQ(coop_sw_xs[0][8], c.ok3 ? 50u : 0u);
        EXPECT_EQ(coop_sw_xs[1][8], c.ok4 ? 25u : 0u);
        EXPECT_EQ(set_field(coop_sw_xa[0], 7, MenuElement::kW), c.ok3 ? 139 : 0);
        EXPECT_EQ(set_field(coop_sw_xa[1], 7, MenuElement::kW), c.ok4 ? 139 : 0);
    }
}

TEST_F(SwordUpdate, TwoPlayersLeaveTheLiveSlotAlone) {
    const uint32_t p3 = plant_character({});
    take_by_hand(1, p3);
    coop_slot_set(1);
    frame();  // slot 1's player in player 2's set, no switch back
    EXPECT_EQ(coop_slot_cur, 1);
    EXPECT_EQ(coop_sw_xok[0], 0);
    EXPECT_EQ(coop_p2_sword_ok, 1);
}

TEST_F(SwordUpdate, ALevelChangeRebuildsEveryStripOnce) {
    set_players(4);
    take_by_hand(1, plant_character({}));
    take_by_hand(2, plant_character({}));
    auto mark = [] {
        for (uint8_t* strip : {coop_sw_p2a, coop_sw_xa[0], coop_sw_xa[1]}) {
            const uint32_t marker = 0xFF123456;
            std::memcpy(strip + MenuElement::kColour, &marker, 4);  // item 0, which the update leaves alone
        }
    };
    auto marked = [] {
        int n = 0;
        for (const uint8_t* strip : {coop_sw_p2a, coop_sw_xa[0], coop_sw_xa[1]})
            n += set_field(strip, 0, MenuElement::kColour) == static_cast<int32_t>(0xFF123456) ? 1 : 0;
        return n;
    };
    {
        LogLines log;
        frame();
        EXPECT_EQ(count_of(log.text(), "[P2SWORD] his sword set up"), 3u);
    }
    mark();
    {
        LogLines log;
        frame();
        EXPECT_EQ(count_of(log.text(), "[P2SWORD] his sword set up"), 0u);
    }
    EXPECT_EQ(marked(), 3);
    ++coop_level_n;
    {
        LogLines log;
        frame();
        EXPECT_EQ(count_of(log.text(), "[P2SWORD] his sword set up"), 3u);
    }
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(coop_sw_lv, static_cast<int32_t>(coop_level_n));
    EXPECT_EQ(coop_sw_xlv[0], static_cast<int32_t>(coop_level_n));
    EXPECT_EQ(coop_sw_xlv[1], static_cast<int32_t>(coop_level_n));
    EXPECT_EQ(set_field(coop_sw_p2a, 0, MenuElement::kColour), guest_field(0, MenuElement::kColour));
}

TEST_F(SwordUpdate, ASkippedFrameRebuildsFromPlayerOnesStrip) {
    frame();
    const uint32_t marker = 0xFF123456;
    std::memcpy(coop_sw_p2a + MenuElement::kColour, &marker, 4);
    wr32(kScreenId, 5);
    frame();
    EXPECT_EQ(coop_p2_sword_ok, 0);
    wr32(kScreenId, 6);
    LogLines log;
    frame();
    EXPECT_TRUE(log.has("[P2SWORD] his sword set up"));
    EXPECT_EQ(set_field(coop_sw_p2a, 0, MenuElement::kColour), guest_field(0, MenuElement::kColour));
}

TEST_F(SwordUpdate, StateLineEvery400Ms) {
    set_switch("MK_COOP_SWORDLOG", "1");
    wr32(p2_ + 0x2FC, 50);
    {
        LogLines log;
        frame();  // from player 1's 144 one step down towards 72
        EXPECT_TRUE(log.has("[P2SWORD] P2 hp 50/100 (HUD 50 of 100): silver (9) 251,0x8 vis 0, red 139, green 139, "
                            "shown pieces 810181 | P1's silver 0x8 vis 0\n"))
            << log.text();
    }
    {
        LogLines log;
        advance_ms(400);
        frame();
        EXPECT_FALSE(log.has("[P2SWORD] P2 hp"));
    }
    LogLines log;
    advance_ms(1);
    frame();
    EXPECT_TRUE(log.has("[P2SWORD] P2 hp 50/100 (HUD 50 of 100): silver (9) 251,0x8 vis 0, red 129, green 129"))
        << log.text();
}

TEST_F(SwordUpdate, StripQueriesReadPlayerTwosStrip) {
    for (uint32_t k = 0; k < HudModel::kStripItems; k++) {
        SCOPED_TRACE(k);
        std::memset(coop_sw_p2a, 0, sizeof coop_sw_p2a);
        coop_sw_p2a[HudModel::kItemBytes * k + MenuElement::kOn] = 1;
        coop_sw_p2a[HudModel::kItemBytes * k + MenuElement::kOn + 1] = 0xFF;  // the next byte is no flag
        EXPECT_EQ(coop_p2_sword_shown(), k < 24 ? 1u << k : 0u);
        EXPECT_EQ(coop_p2_sword_vis(static_cast<int>(k)), 1);
    }
    for (uint32_t k = 0; k < HudModel::kStripItems; k++) std::memset(coop_sw_p2a + HudModel::kItemBytes * k, 0x40 + k, HudModel::kItemBytes);
    EXPECT_EQ(coop_p2_sword_el(0, 0), 0x40404040u);
    EXPECT_EQ(coop_p2_sword_el(26, 216), 0x5A5A5A5Au);
    EXPECT_EQ(coop_p2_sword_el(26, 217), 0u);
    EXPECT_EQ(coop_p2_sword_el(27, 0), 0u);
    EXPECT_EQ(coop_p2_sword_el(-1, 0), 0u);
    EXPECT_EQ(coop_p2_sword_vis(26), 0x5A);
    EXPECT_EQ(coop_p2_sword_vis(27), 0);
    EXPECT_EQ(coop_p2_sword_vis(-1), 0);
}

}  // namespace VAVODO_TEST_FILE
