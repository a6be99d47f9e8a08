// One drawn three-player frame end to end: a special move started by player
// 2 inside his context through the game's real popup body, the sword and
// meter updates through the game's real updates for every player, then the
// HUD draw override with the co-op HUD pass around the game's HUD draw and
// every element through the element-draw override and the game's element
// draw, whose kinds end in recording fakes. Player 2's gauge sits mirrored
// on the right with his own fill and his move's name on his side while
// player 1's popup item stays hidden for the frame, player 3's panel sits
// scaled under player 1's strip with his sword, ammo count, gauge fill and
// ring angle, and every HUD list is back as the game had it after the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/meters.h"
#include "mods/coop_hud/px_panels.h"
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
constexpr uint32_t kPlayerWord = 0x0043B15C;  // the game's player character
constexpr float kFull = 120.0f;  // the gauge's height, planted

class Hud2EndToEnd : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        set_players(3);
        wr32(kScreenId, 6);
        ImagePlanter()
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kFlashTime, 4.0f)
            .f32(Hud::kHalf, 0.25f)
            .f32(Hud::kCounterGainTime, 8.0f)
            .f32(Hud::kBlinkPeriod, 2.0f)
            .f32(Hud::kHealthBarLength, 145.0f)
            .f32(Hud::kHealthFillShare, 0.00390625f)
            .f64(Hud::kLowHealth, 0.25)
            .f32(Hud::kZero, -0.0625f)
            .f32(Hud::kOne, 1.25f)
            .f32(0x17B574, 2.0f)
            .f32(0x170334, -1.5f)
            .f32(0x1711FC, 4.0f)
            .f64(0x17B670, 0.5)
            .f64(0x17B628, 3.0)
            .f32(0x174EFC, 1.0f)
            .f32(0x17B620, 0.5f)
            .f32(0x17B618, 10.0f)
            .f32(0x17B61C, 100.0f)
            .f32(Hud::kMovePopupTime, 2.75f);
        wrf(Hud::kFrameTime, 0.5f);
        wrf(Hud::kFullPie, 6.5f);
        wrf(Hud::kMeterScale, 60.0f);
        wrf(Hud::kExperienceBarLength, kFull);
        for (uint32_t n = 0; n < Hud::kPictureCount; n++) wr32(Hud::picture(n), 0xD000 + n);
        // Player 1 at full health, his record at meter 10.
        p1_ = plant_character({});
        wr32(LevelStatus::kPlayer, p1_);
        coop_first_char = p1_;
        for (uint32_t w : {Hud::kHealthShown, Hud::kHealthPrevious, Hud::kHealthMax, LevelStatus::kPlayerHealth,
                           LevelStatus::kPlayerMaxHealth})
            wr32(w, 100);
        wr32(HudModel::strip_item(7) + E::kW, 145);
        wr32(HudModel::strip_item(8) + E::kW, 145);
        wr32(HudModel::strip_item(9) + E::kW, 0);
        p1_record_ = guest_ram(840);
        coop_rec_addr = p1_record_;
        wrf(p1_record_ + 0x04, 10.0f);
        wrf(Hud::kMeter, 10.0f);
        wrf(Hud::kMeterPrevious, 10.0f);
        // Players 2 and 3; player 2's record copy at level 9 with 12500 points.
        p2_ = plant_character({});
        take_by_hand(0, p2_);
        p3_ = plant_character({});
        take_by_hand(1, p3_);
        coop_p2rec_ok = 1;
        const uint32_t rec = coop_p2rec_va();
        wrf(rec + 0x04, 2.5f);
        wr32(rec + 0x6C, 12500);
        wr32(rec + 0x78, 9);
        mk_coop_p2_char_now = "ithvane";
        // Player 3: 7 arrows, his hero record in his image at level 9 with
        // 7500 points and meter 4.
        wr16(p3_ + 0x304, 7);
        const int live = coop_slot_cur;
        coop_slot_set(1);
        const uint32_t level = 9, points = 7500;
        const float meter = 4.0f;
        std::memcpy(coop_s2 + 0x400 + 0x78, &level, 4);
        std::memcpy(coop_s2 + 0x400 + 0x6C, &points, 4);
        std::memcpy(coop_s2 + 0x400 + 0x04, &meter, 4);
        wrf(coop_p2rec_va() + 0x04, meter);
        coop_slot_set(live);
        // The updates' callees: the upgrade count, the number draw, the
        // sound, the current hero's record (by context) and, for the popup,
        // the hero, his move and the game's text by id.
        upgrades_ = std::make_unique<FakeFn>(0x000CCA50, 0);
        number_ = std::make_unique<FakeFn>(0x000C91A0, 0);
        number_->args(2);
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        record_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        record_->body([this](const FakeCall& call) {
            const bool his = coop_depth & 1;
            if (his && call.ra == 0x000CF911) meter_players_.push_back(rd32(kPlayerWord));
            g_eax = his ? coop_p2rec_va() : p1_record_;
        });
        hero_ = std::make_unique<FakeFn>(0x000D2310, 0);
        hero_->returns_eax(2);
        owns_ = std::make_unique<FakeFn>(0x0009CAB0, 4);
        owns_->returns_eax(1);
        // The name ids of the three heroes: 0x100 + 16 move + column; his
        // move 30's name for ithvane, another text for every other id.
        for (uint32_t move = 27; move <= 35; move++)
            for (uint32_t r = 0; r < 3; r++) wr32(Hud::kMovePopup + 16 * move + 4 * r, 0x100 + 16 * move + r);
        name_ = plant_text("SHADOWSTEP");
        other_ = plant_text("WHIRLWIND");
        by_id_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        by_id_->body([this](const FakeCall& c) { g_eax = c.arg(0) == 0x100 + 16 * 30 + 1 ? name_ : other_; });
        record_element_kinds();
        fade_ = std::make_unique<FakeFn>(kFade, 0);
    }
    void TearDown() override {
        fade_.reset();
        by_id_.reset();
        owns_.reset();
        hero_.reset();
        record_.reset();
        sound_.reset();
        number_.reset();
        upgrades_.reset();
        mk_coop_p2_char_now = nullptr;
        CoopHudTest::TearDown();
    }
    uint32_t plant_text(const char* text) {
        const uint32_t at = guest_ram(256);
        for (uint32_t i = 0; text[i]; i++) wr16(at + 2 * i, static_cast<uint8_t>(text[i]));
        return at;
    }
    static std::vector<uint8_t> hud_state() {
        std::vector<uint8_t> s;
        const auto add = [&s](uint32_t at, uint32_t bytes) {
            const size_t from = s.size();
            s.resize(from + bytes);
            vavodo_copy_out(s.data() + from, at, bytes);
        };
        add(Hud::kGroupTable, Hud::kGroupEntryBytes * Hud::kComponents);
        add(Hud::kShowFlags, Hud::kComponents);
        add(HudModel::kStrip, HudModel::kStripBytes);
        add(HudModel::kGauges, HudModel::kGaugeItems * HudModel::kItemBytes);
        return s;
    }
    // Player 2's special move 30 inside his context, through the game's popup body.
    void his_move() {
        ASSERT_NE(mk_coop_enter_ctx(), 0);
        GuestCall(0x000CCB30).args({30}).pops(0).result(Result::None).run();
        mk_coop_leave();
    }
    // The HUD frame: the sword and meter updates, then the HUD draw.
    void frame(std::vector<uint8_t>* before) {
        GuestCall(0x000CCF30).pops(0).result(Result::None).run();
        GuestCall(0x000CF910).pops(0).result(Result::None).run();
        *before = hud_state();
        drawn_.clear();
        LogLines quiet;
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
    }
    std::vector<DrawnItem> drawn_at(uint32_t element) const {
        std::vector<DrawnItem> out;
        for (const DrawnItem& d : drawn_)
            if (d.element == element) out.push_back(d);
        return out;
    }

    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, p1_record_ = 0, name_ = 0, other_ = 0;
    std::vector<uint32_t> meter_players_;
    std::unique_ptr<FakeFn> upgrades_, number_, sound_, record_, hero_, owns_, by_id_, fade_;
};

TEST_F(Hud2EndToEnd, PlayerTwosGaugeAndMoveNameOnHisSideAndTheHudGivenBack) {
    his_move();
    ASSERT_EQ(coop_p2name_on, 1u);
    EXPECT_EQ(coop_p2name_txt, name_);
    EXPECT_EQ(rd32(HudModel::gauge_item(15) + E::kText), name_);
    std::vector<uint8_t> before;
    frame(&before);
    EXPECT_EQ(hud_state(), before) << "the HUD lists, flags, strip and gauges as the game had them";

    // The game's updates ran for every player: the swords, and the meter in
    // the extra players' contexts with their characters in place.
    EXPECT_EQ(coop_p2_sword_ok, 1);
    EXPECT_EQ(coop_sw_xok[0], 1);
    EXPECT_EQ(meter_players_, (std::vector<uint32_t>{p2_, p3_}));
    EXPECT_EQ(rdf(Hud::kMeter), 10.0f) << "player 1's meter back";
    EXPECT_EQ(rd32(kPlayerWord), p1_) << "player 1's character back";

    // His gauge mirrored on the right: the fill 2500 of 10000 of a 120 gauge.
    const std::vector<DrawnItem> fill = drawn_at(coop_el(6));
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].h, 30);
    EXPECT_EQ(fill[0].y, 405 - 30);
    const int32_t gx = item_i32(HudModel::gauge_item(1), E::kX), gw = item_i32(HudModel::gauge_item(1), E::kW);
    EXPECT_EQ(fill[0].x, 640 - (gx + gw));
    const std::vector<DrawnItem> frame_piece = drawn_at(coop_el(5));
    ASSERT_EQ(frame_piece.size(), 1u);
    EXPECT_EQ(frame_piece[0].x, 640 - item_i32(HudModel::gauge_item(0), E::kX));
    EXPECT_EQ(frame_piece[0].w, -item_i32(HudModel::gauge_item(0), E::kW));

    // His ring with the angle of his own meter, mirrored about its centre.
    float his_angle = 0.0f;
    std::memcpy(&his_angle, coop_gm_p2a + E::kSweep, 4);
    EXPECT_GT(his_angle, 0.0f);
    EXPECT_NE(his_angle, rdf(HudModel::gauge_item(5) + E::kSweep)) << "player 1's meter is another";
    const std::vector<DrawnItem> ring = drawn_at(coop_el(10));
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(rdf(coop_el(10) + E::kSweep), his_angle);
    EXPECT_GT(ring[0].x, 320) << "on the right";

    // His move's name on his side; player 1's popup item not drawn this frame.
    const std::vector<DrawnItem> name = drawn_at(coop_el(15));
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].text, "SHADOWSTEP");
    EXPECT_EQ(name[0].x, 640 - 15 * 10 - item_i32(HudModel::gauge_item(15), E::kX));
    EXPECT_TRUE(drawn_at(HudModel::gauge_item(15)).empty());
    EXPECT_EQ(rd8(HudModel::gauge_item(15) + E::kOn), 1) << "shown again after the frame";
    for (const DrawnItem& d : drawn_) EXPECT_EQ(d.ra, 0x000CF48Cu);
}

TEST_F(Hud2EndToEnd, PlayerThreesPanelSitsScaledUnderPlayerOnesStripWithHisOwnValues) {
    std::vector<uint8_t> before;
    frame(&before);
    EXPECT_EQ(hud_state(), before);
    ASSERT_NE(coop_px_el, 0u);
    const auto piece = [](uint32_t n) { return hud_item(coop_px_el, n); };
    // His sword picture scaled 0.72 under player 1's strip, his ammo count.
    const std::vector<DrawnItem> picture = drawn_at(piece(0));
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_EQ(picture[0].texture, kPicture);
    EXPECT_EQ(picture[0].x, 21);
    EXPECT_EQ(picture[0].y, 73);
    EXPECT_EQ(picture[0].w, 184);
    const std::vector<DrawnItem> ammo = drawn_at(piece(6));
    ASSERT_EQ(ammo.size(), 1u);
    EXPECT_EQ(ammo[0].text, "7");
    // His gauge: 2500 of 10000 to go, a fill of 90 of 120 scaled 0.42.
    const std::vector<DrawnItem> fill = drawn_at(piece(7 + 1));
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].h, 37);
    // His ring with the angle his own meter update gave it.
    float angle = 0.0f;
    coop_slot_set(1);
    std::memcpy(&angle, coop_gmx_a + E::kSweep, 4);
    coop_slot_set(0);
    EXPECT_GT(angle, 0.0f);
    EXPECT_EQ(rdf(piece(7 + 4) + E::kSweep), angle);
    EXPECT_EQ(drawn_at(piece(7 + 4)).size(), 1u);
    // Only player 3's panel with three players.
    for (const DrawnItem& d : drawn_)
        EXPECT_FALSE(d.element >= piece(12) && d.element < piece(kPxPanelItems)) << std::hex << d.element;
}

TEST_F(Hud2EndToEnd, APopupPlayerOneOpensAfterwardsTakesTheNameBack) {
    his_move();
    GuestCall(0x000CCB30).args({31}).pops(0).result(Result::None).run();
    EXPECT_EQ(coop_p2name_on, 0u);
    std::vector<uint8_t> before;
    frame(&before);
    EXPECT_TRUE(drawn_at(coop_el(15)).empty());
    EXPECT_EQ(drawn_at(HudModel::gauge_item(15)).size(), 1u) << "player 1's popup drawn as the game has it";
    EXPECT_EQ(hud_state(), before);
}

}  // namespace VAVODO_TEST_FILE
