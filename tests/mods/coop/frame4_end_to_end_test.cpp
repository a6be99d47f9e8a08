// Co-op frames end to end with the co-op HUD pictures: two players in clone
// mode with the rings and player 2's panel switched on, each frame the real
// world update (player 2's step with its panel, meter, record and ring
// phases) and then the real HUD draw (the co-op frame driver before the HUD
// clock is stamped), on the play screen. An enemy's blow on player 2: his
// panel is redrawn once with his new health, his loss is answered by the
// game's own rating response inside his context (on his record, not player
// 1's), his record area mirrors his record, and the presenter's overlay hook
// hands over both rings and his panel as published. Without the HUD drawn the
// rings go. With three players, a blow on player 3 redraws his panel from
// his slot, and the hook hands it over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blow.h"
#include "frame_bench.h"
#include "gpu/present_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/panel_p2.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/meters.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/net/frame_hash.h"
#include "painted_text.h"
#include "picture_reader.h"
#include "ring_geometry.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
constexpr uint32_t kScreen = 0x004AD050, kPlayScreen = 6;
constexpr uint32_t kHudDrawing = 0x004A8C74, kHudFlag = 0x004A559D;
constexpr uint32_t kGood = 0x00171084, kExcellent = 0x00175320, kPerfect = 0x00175324, kZero = 0x0018AC58;
// A hero record's tuning flag, meter and the penalty factor of the band
// below Good.
constexpr uint32_t kTuned = 0x00, kMeter = 0x04, kLowPenalty = 0x50;
constexpr uint32_t kPanelId = 9000, kRingIds[2] = {9100, 109100}, kPlayerThreeId = 9500;

class CoopFrame4EndToEnd : public CoopFrameBench {
protected:
    void SetUp() override {
        CoopFrameBench::SetUp();
        diffs() = 0;
        netdiff_watch_for_tests([] { diffs()++; });
        // The HUD body's fade, drawn every frame.
        fade_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        blow_.emplace();
    }
    void TearDown() override {
        blow_.reset();
        fade_.reset();
        netdiff_watch_for_tests(nullptr);
        CoopFrameBench::TearDown();
    }

    // One game frame: the pointer overlay kept in the presenter's callback
    // (the front end's tick does it every frame), the world update, the HUD
    // draw (unless `hud` is false), then `ms` later.
    void game_frame(uint64_t ms = 100, bool hud = true) {
        ptr_overlay_install();
        frame(0);
        if (hud) {
            GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
            drawn_++;
        }
        now() += ms;
    }
    // What the presenter's overlay hook hands over at a present.
    static std::vector<xbox_overlay_item> present() {
        const xbox_overlay_fn hook = xbox_overlay_cb.load();
        if (!hook) return {};
        xbox_overlay_item items[8];
        std::memset(items, 0, sizeof items);
        const int n = hook(items, 8);
        return std::vector<xbox_overlay_item>(items, items + (n > 0 ? n : 0));
    }
    // The picture's published buffer and its version.
    static std::pair<const uint32_t*, uint32_t> published(coop_picture& picture) {
        uint32_t version = 0;
        const uint32_t* pixels = coop_pic_take(picture, &version);
        return {pixels, version};
    }
    static float image_float(uint32_t at) {
        float f;
        std::memcpy(&f, coop_s2 + kCoopRecordAt + at, 4);
        return f;
    }
    static void put_image_float(uint32_t at, float f) { std::memcpy(coop_s2 + kCoopRecordAt + at, &f, 4); }
    // The play screen with the level's HUD set up and drawn.
    static void plant_play_screen() {
        wr32(kScreen, kPlayScreen);
        wr8(kHudFlag, 1);
        wr8(kHudDrawing, 1);
        set_in_scene(false);
    }
    // The enemy's blow of `amount` on `victim`, once, at the world's object
    // step after the player updates of the first frame with strike_ set.
    void strike_at_next_object_step(uint32_t victim, int32_t amount) {
        blow_->prepare(victim, kHeroClass);
        (*fakes_)[0x00089220].body([this, victim, amount](const FakeCall&) {
            if (!strike_) return;
            strike_ = false;
            blow_->land(victim, amount);
        });
    }

    // The co-op frame driver's calls of the netplay memory diff.
    static int& diffs() {
        static int calls;  // not per player
        return calls;
    }

    std::unique_ptr<FakeFn> fade_;
    std::optional<Blow> blow_;
    bool strike_ = false;
    int drawn_ = 0;
};

TEST_F(CoopFrame4EndToEnd, PlayerTwosBlowRedrawsHisPanelOnceAnswersHisMeterInHisContextAndReachesTheOverlay) {
    set_switch("MK_COOP_RING", "1");
    set_switch("MK_COOP_NOSWORD", "1");
    set_switch("MK_COOP_RATELOG", "1");
    plant_game(2);
    const uint32_t twin = twins_[0];
    strike_at_next_object_step(twin, 30);
    // The current hero's record, which his context makes his.
    hero_callees()[0x000D26F0].returns_eax(coop_rec_addr);
    ImagePlanter().f32(kGood, 30.5f).f32(kExcellent, 60.5f).f32(kPerfect, 90.0f);
    ImagePlanter::natural().f32(kZero, 0.0f);  // the meter routines' zero
    // Player 1's record: his meter, below Good, and a penalty of his own.
    wr8(coop_rec_addr + kTuned, 1);
    wrf(coop_rec_addr + kMeter, 18.0f);
    wrf(coop_rec_addr + kLowPenalty, 0.25f);
    plant_play_screen();

    game_frame();
    ASSERT_NE(xbox_overlay_cb.load(), nullptr) << "the pointer overlay put in by the first frame";
    EXPECT_TRUE(present().empty()) << "nothing before the take-over";
    for (int k = 0; k < 60 && p2_of(0) != twin; k++) game_frame();
    ASSERT_EQ(p2_of(0), twin);
    // His record, below Good, with his own penalty.
    coop_s2[kCoopRecordAt + kTuned] = 1;
    put_image_float(kMeter, 24.0f);
    put_image_float(kLowPenalty, 0.5f);
    game_frame();
    game_frame();
    const int32_t before = static_cast<int32_t>(rd32(twin + kHealth));
    ASSERT_EQ(before, 96) << "prepared from player 1's scaled words";
    ASSERT_EQ(rd32(twin + kMaximum), 125u);
    ASSERT_EQ(coop_p2rec_ok, 1u);
    ASSERT_EQ(coop_hud_hp, before);
    ASSERT_EQ(coop_ring_on[1].load(), 1u) << "his ring once his record is mirrored";
    const uint32_t panel_ver = coop_hud_ver, ring_ver[2] = {coop_ring_ver[0], coop_ring_ver[1]};
    const uint32_t drain_before = coop_p2_drain_t;

    LogLines log;
    strike_ = true;
    game_frame();  // the blow lands after his step
    const int32_t after = static_cast<int32_t>(rd32(twin + kHealth));
    ASSERT_EQ(after, 66);
    EXPECT_EQ(coop_hud_ver, panel_ver) << "seen in his next step";
    const uint32_t answered_at = static_cast<uint32_t>(now());
    game_frame();
    // His panel, redrawn once with the new health.
    EXPECT_EQ(coop_hud_ver, panel_ver + 1);
    EXPECT_EQ(coop_hud_hp, 66);
    EXPECT_EQ(coop_hud_max, 125);
    // The game's response on his record inside his context: his meter cut by
    // his penalty, player 1's untouched, the drain stamped as his.
    EXPECT_EQ(image_float(kMeter), 12.0f);
    EXPECT_EQ(rdf(coop_rec_addr + kMeter), 18.0f);
    EXPECT_EQ(coop_p2_drain_t, answered_at | 1u);
    EXPECT_NE(coop_p2_drain_t, drain_before);
    // His record area holds his record.
    const uint32_t area = coop_p2rec_va();
    for (uint32_t at = 0; at < kCoopRecordBytes; at += 4) {
        uint32_t his = 0;
        std::memcpy(&his, coop_s2 + kCoopRecordAt + at, 4);
        ASSERT_EQ(rd32(area + at), his) << "+" << at;
    }
    EXPECT_EQ(rdf(area + kMeter), 12.0f);
    // His ring redrawn for the new fill, player 1's not.
    EXPECT_EQ(coop_ring_ver[0], ring_ver[0]);
    EXPECT_EQ(coop_ring_ver[1], ring_ver[1] + 1);
    for (int k = 0; k < 3; k++) game_frame();
    EXPECT_EQ(coop_hud_ver, panel_ver + 1) << "unchanged values: no redraw";
    EXPECT_EQ(coop_ring_ver[1], ring_ver[1] + 1);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPEXP] player 2 took 30: "), 1u) << text;
    EXPECT_EQ(count_of(text, "[COOPEXP] player 2 took 30: his rating meter +4 now 12.00\n"), 1u) << text;
    // The response's own step, 30 as its float argument, from its own address.
    EXPECT_EQ(count_of(text, "[COOPRATE] 09DEC0 on P2's record: +4 24.00 -> 12.00, +5C 0.00 | args 41F00000 "), 1u)
        << text;
    EXPECT_EQ(count_of(text, " | from 098EF2\n"), 1u) << text;

    // The presenter's overlay hook: both rings and his panel, each the
    // published picture with its identity.
    const std::vector<xbox_overlay_item> items = present();
    ASSERT_EQ(items.size(), 3u);
    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        const auto [pixels, version] = published(coop_ring_px[p]);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(version, coop_ring_ver[p]);
        EXPECT_EQ(items[p].pixels, pixels);
        EXPECT_EQ(items[p].width, 128);
        EXPECT_EQ(items[p].height, 128);
        EXPECT_EQ(items[p].change, (version + kRingIds[p]) | (p == 0 ? XBOX_OVERLAY_LEFT : XBOX_OVERLAY_RIGHT));
        EXPECT_EQ(items[p].x, (p == 0 ? 81.9f : 558.1f) - 25.0f);
        EXPECT_EQ(items[p].y, 373.0f);
        EXPECT_EQ(items[p].shown_w, 50.0f);
        EXPECT_EQ(items[p].shown_h, 50.0f);
        // Each ring's fill from its own record, below Good: player 1's 18,
        // player 2's 12 as his area holds it, over the Perfect band of 90.
        const RingLook look{p == 0 ? 18.0 / 90.0 : 12.0 / 90.0, 0xFF383994u, 0.0};
        EXPECT_TRUE(words_match(
            item_picture(items[p]), {0, 0, 127, 127},
            [&](int x, int y, uint32_t w) {
                const std::optional<uint32_t> e = ring_word(look, x, y);
                return !e || *e == w;
            },
            "the ring's geometry"));
    }
    const auto [panel_pixels, panel_version] = published(coop_hud_px);
    ASSERT_NE(panel_pixels, nullptr);
    EXPECT_EQ(panel_version, panel_ver + 1);
    const xbox_overlay_item& panel = items[2];
    EXPECT_EQ(panel.pixels, panel_pixels);
    EXPECT_EQ(panel.change, panel_version + kPanelId);
    EXPECT_EQ(panel.width, 320);
    EXPECT_EQ(panel.height, 80);
    EXPECT_EQ(panel.x, 470.0f);
    EXPECT_EQ(panel.y, 14.0f);
    EXPECT_EQ(panel.shown_w, 160.0f);
    EXPECT_EQ(panel.shown_h, 40.0f);
    // The panel shows 66 of 125: 66 × 296 / 125 = 156.288, a green bar of
    // 156 words in the frame's inside.
    const PictureShot shot = item_picture(panel);
    EXPECT_TRUE(all_words(shot, {12, 36, 167, 67}, 0xFF30C040u));
    EXPECT_TRUE(all_words(shot, {168, 36, 307, 67}, 0xFF202020u));
    EXPECT_TRUE(all_words_around(shot, {10, 34, 309, 69}, {12, 36, 307, 67}, 0xFFC8C8C8u));
    EXPECT_TRUE(all_words(shot, {0, 70, 319, 79}, 0x90000000u));
    // The figures right-aligned to 310: "66/125", six characters of 12.
    EXPECT_TRUE(text_painted(shot.words, shot.width, shot.height, 310 - 6 * 12, 8, "66/125", 2, 0xFFE0E0E0u, true));

    // The HUD draw ran every frame, the co-op frame driver with it.
    EXPECT_EQ(diffs(), drawn_);
    EXPECT_EQ(mk_hud_drawn_ms, now() - 100);

    // Frames without the HUD (a cutscene hides it): once it is 301 ms old on
    // the play screen, both rings are off and the hook hands his panel alone.
    game_frame(201, false);
    EXPECT_EQ(coop_ring_on[0].load(), 1u) << "drawn 100 ms before";
    game_frame(100, false);
    EXPECT_EQ(coop_ring_on[0].load(), 0u);
    EXPECT_EQ(coop_ring_on[1].load(), 0u);
    const std::vector<xbox_overlay_item> alone = present();
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].change, coop_hud_ver + kPanelId);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(CoopFrame4EndToEnd, PlayerThreesBlowRedrawsHisPanelFromHisSlotAndTheHookHandsItOver) {
    set_switch("MK_COOP_NOPXSWORD", "1");
    plant_game(3);
    const uint32_t third = twins_[1];
    strike_at_next_object_step(third, 40);
    plant_play_screen();
    for (int k = 0; k < 60 && (p2_of(0) != twins_[0] || p2_of(1) != third); k++) game_frame();
    ASSERT_EQ(p2_of(0), twins_[0]);
    ASSERT_EQ(p2_of(1), third);
    game_frame();
    ASSERT_EQ(rd32(third + kHealth), 96u);
    EXPECT_EQ(coop_px_on[0].load(), 1u) << "player 3's panel";
    EXPECT_EQ(coop_px_on[1].load(), 0u) << "no player 4";
    const uint32_t drawn = coop_px_ver[0];

    strike_ = true;
    game_frame();  // the blow lands after the players' updates
    ASSERT_EQ(rd32(third + kHealth), 56u);
    EXPECT_EQ(coop_px_ver[0], drawn) << "seen in player 2's next step";
    for (int k = 0; k < 3; k++) game_frame();
    EXPECT_EQ(coop_px_ver[0], drawn + 1) << "redrawn once";

    // The hook: player 3's panel alone (no rings asked for, no panel of
    // player 2's), in the bar layout's place.
    const std::vector<xbox_overlay_item> items = present();
    ASSERT_EQ(items.size(), 1u);
    const auto [pixels, version] = published(coop_px_px[0]);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(version, drawn + 1);
    EXPECT_EQ(items[0].pixels, pixels);
    EXPECT_EQ(items[0].change, version + kPlayerThreeId);
    EXPECT_EQ(items[0].width, 280);
    EXPECT_EQ(items[0].height, 68);
    EXPECT_EQ(items[0].x, 176.0f);
    EXPECT_EQ(items[0].y, 438.0f);
    EXPECT_EQ(items[0].shown_w, 140.0f);
    EXPECT_EQ(items[0].shown_h, 34.0f);
    // 56 of 125 is 0.448: amber, 0.448 × 260 = 116.48, a bar of 116 words.
    const PictureShot shot = item_picture(items[0]);
    EXPECT_TRUE(all_words(shot, {10, 38, 125, 59}, 0xFFE0B020u));
    EXPECT_TRUE(all_words(shot, {126, 38, 269, 59}, 0xFF202020u));
    EXPECT_TRUE(all_words_around(shot, {8, 36, 271, 61}, {10, 38, 269, 59}, 0xFFC8C8C8u));
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

}  // namespace VAVODO_TEST_FILE
