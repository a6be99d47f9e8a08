// One two-player frame end to end: the health-sword update for both players
// through the game's real update, then the HUD draw override with the
// co-op HUD pass around the game's HUD draw and every element through the
// element-draw override and the game's element draw, whose kinds end in
// recording fakes. Player 1's strip is drawn as the game has it, player 2's
// mirrored at the top right from his own strip, with his teeth and his
// respawn message, and every HUD list is back as the game had it after the
// frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "guest/app/health_strip_image.h"
#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_queries.h"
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
using E = app::MenuElement;

constexpr uint32_t kScreenId = 0x004AD050;
constexpr uint32_t kFade = 0x0003ECD0;       // the HUD draw's last step

class HudEndToEnd : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        set_switch("MK_COOP_RESPAWN", "30000");
        wr32(kScreenId, 6);
        // The strip update's constants, none at its image value.
        HealthStripImage{.frame_time = 0.5f, .low_health = 0.25, .bar_length = 145.0f}.plant();
        // Player 1 at full health without upgrades, his bar settled at 145.
        const uint32_t p1 = plant_character({});
        wr32(LevelStatus::kPlayer, p1);
        coop_first_char = p1;
        for (uint32_t w : {Hud::kHealthShown, Hud::kHealthPrevious, Hud::kHealthMax, LevelStatus::kPlayerHealth,
                           LevelStatus::kPlayerMaxHealth})
            wr32(w, 100);
        wr32(HudModel::strip_item(7) + E::kW, 145);
        wr32(HudModel::strip_item(8) + E::kW, 145);
        wr32(HudModel::strip_item(9) + E::kW, 0);
        // Player 2 at half health.
        character_plan his;
        his.health = 50;
        p2_ = plant_character(his);
        take_by_hand(0, p2_);
        // Two health upgrades in his context, none in player 1's.
        upgrades_ = std::make_unique<FakeFn>(0x000CCA50, 0);
        upgrades_->body([](const FakeCall&) { g_eax = (coop_depth & 1) ? 2 : 0; });
        number_ = std::make_unique<FakeFn>(0x000C91A0, 0);
        number_->args(2);

        record_element_kinds();
        // The fade, the draw's last step: what the lists held while the game drew them.
        fade_ = std::make_unique<FakeFn>(kFade, 0);
        fade_->body([this](const FakeCall&) {
            for (int n = 0; n < HudModel::kLists; n++)
                lists_seen_.push_back({hud_list_table(n), hud_list_count(n), hud_list_on(n)});
        });
    }
    void TearDown() override {
        fade_.reset();
        number_.reset();
        upgrades_.reset();
        CoopHudTest::TearDown();
    }

    struct ListSeen {
        uint32_t table, count;
        bool on;
    };
    // The HUD's guest state the pass lends and changes: the list table, the
    // on-flags, the status strip and the gauge array.
    static std::vector<uint8_t> hud_state() {
        std::vector<uint8_t> s;
        const auto add = [&s](uint32_t at, uint32_t bytes) {
            const size_t from = s.size();
            s.resize(from + bytes);
            vavodo_copy_out(s.data() + from, at, bytes);
        };
        add(app::Hud::kGroupTable, app::Hud::kGroupEntryBytes * app::Hud::kComponents);
        add(app::Hud::kShowFlags, app::Hud::kComponents);
        add(HudModel::kStrip, HudModel::kStripBytes);
        add(HudModel::kGauges, HudModel::kGaugeItems * HudModel::kItemBytes);
        return s;
    }
    // The sword update of the HUD frame.
    static void update() { GuestCall(0x000CCF30).pops(0).result(Result::None).run(); }
    // The sword update, then the HUD draw; `before` gets the HUD as the game
    // had it between the two.
    void frame(std::vector<uint8_t>* before) {
        update();
        *before = hud_state();
        drawn_.clear();
        lists_seen_.clear();
        LogLines quiet;
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
    }
    static int32_t own_field(uint32_t n, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, coop_sw_p2a + HudModel::kItemBytes * n + offset, 4);
        return v;
    }
    static uint8_t own_shown(uint32_t n) { return coop_sw_p2a[HudModel::kItemBytes * n + E::kOn]; }
    // The list that held `table` while the game drew, -1 none.
    int list_holding(uint32_t table) const {
        for (size_t n = 0; n < lists_seen_.size(); n++)
            if (lists_seen_[n].on && lists_seen_[n].table == table) return static_cast<int>(n);
        return -1;
    }

    uint32_t p2_ = 0;
    std::unique_ptr<FakeFn> upgrades_, number_, fade_;
    std::vector<ListSeen> lists_seen_;
};

TEST_F(HudEndToEnd, PlayerTwosStripIsDrawnMirroredBesidePlayerOnesAndTheHudIsGivenBack) {
    // His bar, 145 + his silver of 55 long, settles at half of its 200 in
    // steps of 5 from player 1's full bar.
    for (int i = 0; i < 20; i++) update();
    std::vector<uint8_t> before;
    frame(&before);
    EXPECT_EQ(hud_state(), before);
    ASSERT_EQ(coop_p2_sword_ok, 1);
    // Every draw came through the HUD draw's own site.
    for (const DrawnItem& d : drawn_) EXPECT_EQ(d.ra, 0x000CF48Cu);

    // Player 1's strip as the game has it: its shown items in order, unmoved
    // but for the quiver group, drawn with the quiver at x 108.
    const std::vector<DrawnItem> his_side = drawn_from(HudModel::kStrip, HudModel::kStripItems);
    const int32_t quiver_shift = 108 - item_i32(HudModel::strip_item(HudModel::kQuiver), E::kX);
    std::vector<uint32_t> shown;
    for (uint32_t n = 0; n < HudModel::kStripItems; n++)
        if (rd8(HudModel::strip_item(n) + E::kOn)) shown.push_back(n);
    ASSERT_EQ(his_side.size(), shown.size());
    for (size_t i = 0; i < shown.size(); i++) {
        SCOPED_TRACE(shown[i]);
        const uint32_t at = HudModel::strip_item(shown[i]);
        EXPECT_EQ(his_side[i].element, at);
        const bool quiver_group = shown[i] >= HudModel::kQuiver && shown[i] <= HudModel::kAmmoText;
        EXPECT_EQ(his_side[i].x, item_i32(at, E::kX) + (quiver_group ? quiver_shift : 0));
        EXPECT_EQ(his_side[i].w, item_i32(at, E::kW));
        EXPECT_EQ(his_side[i].colour, rd32(at + E::kColour));
    }
    EXPECT_EQ(item_i32(HudModel::strip_item(8), E::kW), 145);  // player 1's bar: full
    for (uint32_t n : {1u, 2u, 10u, 17u}) EXPECT_EQ(rd8(HudModel::strip_item(n) + E::kOn), 0) << n;

    // Player 2's pieces through the lent slot, at the top right.
    ASSERT_NE(coop_el_mem, 0u);
    const int slot = list_holding(coop_el_mem);
    EXPECT_GE(slot, 2);
    const std::vector<DrawnItem> block = drawn_from(coop_el_mem, 4);
    ASSERT_EQ(block.size(), 4u);
    EXPECT_EQ(block[0].x, 659 - 20);  // the main picture, drawn mirrored
    EXPECT_EQ(block[0].w, -256);
    EXPECT_EQ(block[0].texture, kPicture);
    // His bar from his own strip: half of his longer bar, at the top right.
    EXPECT_EQ(own_field(8, E::kW), 100);
    EXPECT_EQ(block[2].w, 100);
    EXPECT_EQ(block[2].x, 659 - 80 - 100);
    EXPECT_EQ(block[2].colour, static_cast<uint32_t>(own_field(8, E::kColour)));
    EXPECT_EQ(block[1].w, 100);
    EXPECT_EQ(block[1].x, 659 - 80 - 100);
    EXPECT_EQ(block[3].x, 659 - 270);  // the end piece
    EXPECT_EQ(block[3].w, -24);
    EXPECT_EQ(block[3].colour, 0xFFFFFFFFu);
    EXPECT_TRUE(drawn_from(coop_el(4), 1).empty());  // nobody down: no message

    // His teeth: the pieces of his two upgrades and his silver, mirrored.
    const uint32_t teeth_items[] = {1, 2, 9, 10, 11, 17, 18};
    for (uint32_t n : teeth_items) EXPECT_EQ(own_shown(n), 1) << n;
    int teeth_list = -1;
    for (size_t n = 0; n < lists_seen_.size(); n++)
        if (lists_seen_[n].on && lists_seen_[n].count == 7 && static_cast<int>(n) != slot) teeth_list = static_cast<int>(n);
    ASSERT_GE(teeth_list, 2);
    const std::vector<DrawnItem> teeth = drawn_from(lists_seen_[teeth_list].table, 7);
    ASSERT_EQ(teeth.size(), 7u);
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(teeth_items[i]);
        const int32_t x = own_field(teeth_items[i], E::kX), w = own_field(teeth_items[i], E::kW);
        EXPECT_EQ(teeth[i].texture, static_cast<uint32_t>(own_field(teeth_items[i], E::kPicture)));
        EXPECT_EQ(teeth[i].x, teeth_items[i] == 9 ? 659 - (x + w) : 659 - x);
        EXPECT_EQ(teeth[i].w, teeth_items[i] == 9 ? w : -w);
    }
    // Drawn in list order: player 1's strip first, his teeth in the last list.
    EXPECT_EQ(drawn_.front().element, HudModel::strip_item(shown.front()));
    EXPECT_GT(teeth_list, slot);
}

TEST_F(HudEndToEnd, PlayerTwoDownShowsHisRespawnCountdownAndNoBar) {
    std::vector<uint8_t> before;
    frame(&before);  // his strip is built
    coop_down[1] = 1;
    coop_down_t[1] = static_cast<int>(coop_now() - 12200);
    frame(&before);
    EXPECT_EQ(hud_state(), before);

    const std::vector<DrawnItem> message = drawn_from(coop_el(4), 1);
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0].text, "P2 RESPAWN 18");
    EXPECT_EQ(message[0].x, 220);
    EXPECT_EQ(message[0].y, 96);
    EXPECT_EQ(message[0].colour, 0xFF3F41FDu);
    // His bar is hidden, his end piece grey; player 1's strip is drawn as before.
    const std::vector<DrawnItem> block = drawn_from(coop_el_mem, 4);
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[0].element, coop_el(0));
    EXPECT_EQ(block[1].element, coop_el(3));
    EXPECT_EQ(block[1].colour, 0xFF909090u);
    // His teeth grey.
    std::vector<DrawnItem> teeth;
    for (const ListSeen& l : lists_seen_)
        if (l.on && l.count == 7) teeth = drawn_from(l.table, 7);
    ASSERT_EQ(teeth.size(), 7u);
    for (const DrawnItem& d : teeth) EXPECT_EQ(d.colour, 0xFF909090u);
    EXPECT_FALSE(drawn_from(HudModel::kStrip, HudModel::kStripItems).empty());
}

}  // namespace VAVODO_TEST_FILE
