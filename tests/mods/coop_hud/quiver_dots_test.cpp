// Player 2's quiver and ammo count mirrored on the right, his own ammo
// picture, the aim-dot texture made from the quiver's, the dots over what
// each player aims at, and the locks on allies taken away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "gpu/hud_wide_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/projection.h"
#include "mods/coop_hud/quiver_dots.h"
#include "mods/mods_calls.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

constexpr uint32_t kTextureType = 0x001709C4;
constexpr uint32_t kFormat = 0x17629A29u;  // sizes 0x76 in bits 20 to 27, other bits set
constexpr uint32_t kPads = 0x006B278C, kPadBytes = 332, kAim = 0x4000;
constexpr uint32_t kCamera = 0x0043B164;
constexpr uint32_t kP1 = 0xFFFFA040u, kP2 = 0xFF30C0FFu, kP3 = 0xFF60D040u, kP4 = 0xFFF070C0u;

class QuiverDots : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        coop_el_block();
        p1_ = plant_character(character_plan{0, 0, 0, 100, 100, 1});
        coop_first_char = p1_;
        p2_ = plant_character(character_plan{0, 2, 0, 100, 100, 1});
        take_by_hand(0, p2_);
        wr16(p2_ + 0x304, 7);
        wr32(kPort, 0);
        plant_quiver();
    }

    // The quiver's texture object and its 64 x 128 image, on element 24.
    void plant_quiver() {
        texture_ = guest_ram(0x40);
        image_ = guest_ram(0x80 + 0x8000);
        for (uint32_t at = 0; at < 0x40; at += 4) wr32(texture_ + at, 0x5A000000u | at);
        wr32(texture_, kTextureType);
        wr32(texture_ + 0x10, image_);
        for (uint32_t at = 0; at < 0x80; at += 4) wr32(image_ + at, 0x3C000000u | at);
        wr32(image_ + 4, 64);
        wr32(image_ + 8, 128);
        wr32(image_ + 0x30, (image_ + 0x80) & 0x3FFFFFFu);
        wr32(image_ + 0x38, kFormat);
        wr32(quiver() + E::kPicture, texture_);
    }
    static uint32_t quiver() { return HudModel::strip_item(24); }
    static uint32_t copy() { return coop_el(13); }
    static uint32_t count() { return coop_el(14); }
    static int32_t x_of(uint32_t at) { return item_i32(at, E::kX); }
    static int32_t w_of(uint32_t at) { return item_i32(at, E::kW); }

    uint32_t p1_ = 0, p2_ = 0, texture_ = 0, image_ = 0;
};

// --- the quiver ----------------------------------------------------------------------

TEST_F(QuiverDots, PlayerOnesQuiverGroupStartsAt108AndPlayerTwosIsMirroredOnTheRight) {
    struct Case {
        const char* arrow_x;
        int32_t x24;
    };
    for (const Case& c : {Case{nullptr, 108}, Case{"40", 40}}) {
        SCOPED_TRACE(c.x24);
        plant_hud();
        wr32(quiver() + E::kPicture, texture_);
        set_switch("MK_COOP_ARROWX", c.arrow_x);
        // The fixture lays out 24 at x 116, 25 at 120, 26 at 60 (40 wide).
        coop_hud_quiver();
        const int32_t by = c.x24 - 116;
        EXPECT_EQ(x_of(HudModel::strip_item(24)), 116 + by);
        EXPECT_EQ(x_of(HudModel::strip_item(25)), 120 + by);
        EXPECT_EQ(x_of(HudModel::strip_item(26)), 60 + by);
        EXPECT_EQ(coop_arrow_n, 3);
        EXPECT_EQ(coop_arrow_saved[0], 116);
        EXPECT_EQ(coop_arrow_saved[1], 120);
        EXPECT_EQ(coop_arrow_saved[2], 60);
        EXPECT_EQ(x_of(copy()), 640 - c.x24);  // drawn mirrored
        EXPECT_EQ(w_of(copy()), -32);
        EXPECT_EQ(item_i32(copy(), E::kY), 90);
        EXPECT_EQ(rd32(copy() + E::kPicture), texture_);  // no picture of his own
        EXPECT_EQ(x_of(count()), 640 - (60 + by) - 40);
        EXPECT_EQ(w_of(count()), 40);
        EXPECT_EQ(rd32(count() + E::kFont), 3u);
        EXPECT_EQ(hud_item_text(count()), "7");
        // The post pass puts player 1's quiver back.
        mk_coop_hud_post();
        EXPECT_EQ(x_of(HudModel::strip_item(24)), 116);
        EXPECT_EQ(x_of(HudModel::strip_item(25)), 120);
        EXPECT_EQ(x_of(HudModel::strip_item(26)), 60);
        EXPECT_EQ(coop_arrow_n, 0);
    }
}

TEST_F(QuiverDots, AmmoCountsBelowOneShowZero) {
    struct Case {
        uint16_t ammo;
        const char* shown;
    };
    for (const Case& c : {Case{0xFFFB, "0"}, Case{0, "0"}, Case{1, "1"}, Case{300, "300"}, Case{0x7FFF, "32767"}}) {
        wr16(p2_ + 0x304, c.ammo);
        coop_hud_quiver();
        EXPECT_EQ(hud_item_text(count()), c.shown) << c.ammo;
        mk_coop_hud_post();
    }
}

TEST_F(QuiverDots, HisQuiverAndCountAreShownWhileHeIsUpAndPlayerOnesAreShown) {
    struct Case {
        int down;
        uint8_t quiver_on, text_on, copy_on, count_on;
    };
    const Case cases[] = {{0, 1, 1, 1, 1}, {1, 1, 1, 0, 0}, {0, 0, 1, 0, 1}, {0, 1, 0, 1, 0}, {0, 7, 9, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.down << " " << int(c.quiver_on) << " " << int(c.text_on));
        coop_down[1] = c.down;
        coop_down[0] = 1 - c.down;  // player 1's down says nothing of him
        wr8(quiver() + E::kOn, c.quiver_on);
        wr8(HudModel::strip_item(26) + E::kOn, c.text_on);
        coop_hud_quiver();
        EXPECT_EQ(rd8(copy() + E::kOn), c.copy_on);
        EXPECT_EQ(rd8(count() + E::kOn), c.count_on);
        mk_coop_hud_post();
    }
}

// --- his ammo picture ----------------------------------------------------------------

class AmmoPicture : public QuiverDots {
protected:
    void SetUp() override {
        QuiverDots::SetUp();
        g_hero_neighbours.answer[HERO_CALL_COOP_P2_AMMO_PIXELS] = 1;
        g_hero_neighbours.ammo_fill = [](void* pixels) {
            auto* t = static_cast<uint32_t*>(pixels);
            for (uint32_t i = 0; i < 8192; i++) t[i] = 0xA5000000u | i;
        };
    }
    static int asked() { return g_hero_neighbours.calls[HERO_CALL_COOP_P2_AMMO_PIXELS]; }
    void frame() {
        coop_hud_quiver();
        mk_coop_hud_post();
    }
};

TEST_F(AmmoPicture, IsACopyOfTheQuiversObjectAndHeaderOverHisTexels) {
    LogLines log;
    frame();
    ASSERT_EQ(asked(), 1);
    EXPECT_EQ(g_hero_neighbours.last_a[HERO_CALL_COOP_P2_AMMO_PIXELS], image_ + 0x80);
    EXPECT_EQ(coop_ammo_ok, 1);
    EXPECT_EQ(coop_ammo_dirty, 1);
    const uint32_t object = rd32(copy() + E::kPicture);
    ASSERT_NE(object, texture_);
    const uint32_t block = object - 0x8100;
    EXPECT_EQ(block % 4096, 0u);
    for (uint32_t at = 0; at < 0x40; at += 4)
        EXPECT_EQ(rd32(object + at), at == 0x10 ? block : rd32(texture_ + at)) << at;
    for (uint32_t at = 0; at < 0x80; at += 4)
        EXPECT_EQ(rd32(block + at), at == 0x30 ? (block + 0x80) & 0x3FFFFFFu : rd32(image_ + at)) << at;
    for (uint32_t i : {0u, 1u, 4095u, 8191u}) EXPECT_EQ(rd32(block + 0x80 + 4 * i), 0xA5000000u | i) << i;
    EXPECT_EQ(rd32(quiver() + E::kPicture), texture_);  // player 1's stays his
    EXPECT_EQ(count_of(log.text(), "[COOPAMMO] player 2's ammo icon: texture " + hex_word(object) + " (pixels " +
                                       hex_word(block + 0x80) + ") for player 1's " + hex_word(texture_) + "\n"),
              1u);

    // Made once: the next frames only put it on his quiver.
    frame();
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(rd32(copy() + E::kPicture), object);
    // A level reset clears the dirty bit: made again in the same block.
    coop_ammo_dirty = 2;
    frame();
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(rd32(copy() + E::kPicture), object);
    // A new quiver texture of player 1's: made again from it.
    const uint32_t other = guest_ram(0x40);
    guest_copy_words(other, texture_, 16);
    wr32(quiver() + E::kPicture, other);
    frame();
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(rd32(object + 0x00), rd32(other));
    // His hero has none: player 1's picture stays on his quiver.
    wr32(quiver() + E::kPicture, texture_);
    g_hero_neighbours.answer[HERO_CALL_COOP_P2_AMMO_PIXELS] = 0;
    frame();
    EXPECT_EQ(asked(), 4);
    EXPECT_EQ(coop_ammo_ok, 0);
    EXPECT_EQ(rd32(copy() + E::kPicture), texture_);
}

TEST_F(AmmoPicture, OnlyFromAReadable64By128Image) {
    struct Case {
        const char* name;
        uint32_t texture, image, w, h;
        bool asks;
    };
    const Case cases[] = {
        {"64 x 128", 0, 0, 64, 128, true},
        {"63 wide", 0, 0, 63, 128, false},
        {"65 wide", 0, 0, 65, 128, false},
        {"127 high", 0, 0, 64, 127, false},
        {"129 high", 0, 0, 64, 129, false},
        {"texture 0xFFFF", 0xFFFF, 0, 64, 128, false},
        {"texture 0x87FFFF00", 0x87FFFF00u, 0, 64, 128, false},
        {"texture 0x88000000", 0x88000000u, 0, 64, 128, false},
        {"image 0xFFFF", 0, 0xFFFF, 64, 128, false},
        {"image 0x87FFFF80", 0, 0x87FFFF80u, 64, 128, false},  // its 32896 bytes cross 0x88000000
        {"image 0x88000000", 0, 0x88000000u, 64, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_hud_reset_for_tests();
        coop_el_block();
        g_hero_neighbours.calls[HERO_CALL_COOP_P2_AMMO_PIXELS] = 0;
        coop_ammo_dirty = 0;
        wr32(image_ + 4, c.w);
        wr32(image_ + 8, c.h);
        wr32(texture_ + 0x10, c.image ? c.image : image_);
        wr32(quiver() + E::kPicture, c.texture ? c.texture : texture_);
        frame();
        EXPECT_EQ(asked(), c.asks ? 1 : 0);
        EXPECT_EQ(rd32(copy() + E::kPicture) != rd32(quiver() + E::kPicture), c.asks);
    }
}

TEST_F(AmmoPicture, TheQuiverDumpIsWrittenOncePerPlayerWithTheSwitch) {
    set_switch("MK_COOP_AMMOLOG", "1");
    wr32(quiver() + 0xBC, 0xFFFF);  // no address: no line of its own
    LogLines log;
    frame();
    frame();
    coop_slot_set(1);  // player 3's slot has his own budget
    take_by_hand(1, p2_);
    frame();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPAMMO] quiver element " + hex_word(quiver()) + ": +B0 "), 2u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   +B8 -> " + hex_word(texture_) + ": " + hex_word(kTextureType) + " "), 2u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   +BC"), 0u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   data +"), 10u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   data +80: "), 2u);
    EXPECT_EQ(count_of(text, "[COOPAMMO] flash element " + hex_word(HudModel::strip_item(25)) + ": +B8 "), 2u);
}

}  // namespace VAVODO_TEST_FILE
