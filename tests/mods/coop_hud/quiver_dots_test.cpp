// Player 2's quiver and ammo count mirrored on the right, his own ammo
// picture, the aim-dot texture made from the quiver's, the dots over what
// each player aims at, and the locks on allies taken away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ammo_level.h"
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
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/mods_calls.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "view_scene.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

// Word 0 of the quiver's texture object. The dot builder checks it: a case below plants this value
// plus 1 and expects no dots.
constexpr uint32_t kTextureType = 0x001709C4;
constexpr uint32_t kFormat = 0x17629A29u;  // sizes 0x76 in bits 20 to 27, other bits set
// The pad word of a port is at kPads + kPadBytes * port, so port 3's is at 0x006B278C + 996 =
// 0x006B2B70. kAim is the one bit of that word that makes a player aim.
constexpr uint32_t kPads = 0x006B278C, kPadBytes = 332, kAim = 0x4000;
constexpr uint32_t kCamera = 0x0043B164;
// The expected dot colours, alpha in the top byte. They go by player, not by port or by the order
// in which the dots are drawn.
constexpr uint32_t kP1 = 0xFFFFA040u, kP2 = 0xFF30C0FFu, kP3 = 0xFF60D040u, kP4 = 0xFFF070C0u;

// The fixture for the quiver tests and the base of the other two: clone co-op with player 1 at the
// origin, player 2 two units along y from him with 7 arrows, and a well-formed quiver texture on
// element 24. Tests then spoil one part of it at a time.
class QuiverDots : public CoopHudTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since everything after it writes into guest memory and the
        // co-op state.
        CoopHudTest::SetUp();
        set_coop_mode(3);
        coop_el_block();
        p1_ = plant_character(character_plan{0, 0, 0, 100, 100, 1});
        coop_first_char = p1_;
        p2_ = plant_character(character_plan{0, 2, 0, 100, 100, 1});
        // Slot 0 is player 2's, slot 1 player 3's and slot 2 player 4's. Player 1 has no slot and
        // is found through coop_first_char.
        take_by_hand(0, p2_);
        // The 16-bit ammo count. The 7 is the text the count element is expected to show below.
        wr16(p2_ + 0x304, 7);
        wr32(kPort, 0);
        plant_quiver();
    }

    // The quiver's texture object and its 64 x 128 image, on element 24.
    void plant_quiver() {
        texture_ = guest_ram(0x40);
        // A 0x80-byte header and then 64 x 128 texels of 4 bytes, 0x8000 in all. The whole image
        // is 32896 bytes, the figure the tests at the top of guest memory rely on.
        image_ = guest_ram(0x80 + 0x8000);
        // Each word holds its own offset under a marker, so a copy that misses or shifts a word
        // shows up in the comparison. The words with a meaning are written over this pattern
        // afterwards, so the fill has to come first.
        for (uint32_t at = 0; at < 0x40; at += 4) wr32(texture_ + at, 0x5A000000u | at);
        wr32(texture_, kTextureType);
        wr32(texture_ + 0x10, image_);
        for (uint32_t at = 0; at < 0x80; at += 4) wr32(image_ + at, 0x3C000000u | at);
        wr32(image_ + 4, 64);
        wr32(image_ + 8, 128);
        // The header keeps its texel address in the low 26 bits only. A copied header must have
        // this word moved to its own texels, or it would still show the quiver's picture.
        wr32(image_ + 0x30, (image_ + 0x80) & 0x3FFFFFFu);
        wr32(image_ + 0x38, kFormat);
        wr32(quiver() + E::kPicture, texture_);
    }
    // Looked up on each call, not kept, so the tests name the element by its strip number alone.
    static uint32_t quiver() { return HudModel::strip_item(24); }
    static uint32_t copy() { return coop_el(13); }
    static uint32_t count() { return coop_el(14); }
    static int32_t x_of(uint32_t at) { return item_i32(at, E::kX); }
    static int32_t w_of(uint32_t at) { return item_i32(at, E::kW); }

    // Guest addresses, with 0 for not planted yet.
    uint32_t p1_ = 0, p2_ = 0, texture_ = 0, image_ = 0;
};

// --- the quiver ----------------------------------------------------------------------

TEST_F(QuiverDots, PlayerOnesQuiverGroupStartsAt108AndPlayerTwosIsMirroredOnTheRight) {
    struct Case {
        const char* arrow_x;
        int32_t x24;
    };
    // A null arrow_x clears the switch and so tests the default of 108. The second case moves the
    // group to 40.
    for (const Case& c : {Case{nullptr, 108}, Case{"40", 40}}) {
        SCOPED_TRACE(c.x24);
        // The HUD is laid out again for each case so that the x values start from 116, 120 and 60.
        // The picture is then put back on element 24.
        plant_hud();
        wr32(quiver() + E::kPicture, texture_);
        set_switch("MK_COOP_ARROWX", c.arrow_x);
        // The fixture lays out 24 at x 116, 25 at 120, 26 at 60 (40 wide).
        coop_hud_quiver();
        // The group moves as a whole: for 108 the shift is -8, giving 108, 112 and 52. For 40 it
        // is -76, giving 40, 44 and -16, so an element may end up left of the screen.
        const int32_t by = c.x24 - 116;
        EXPECT_EQ(x_of(HudModel::strip_item(24)), 116 + by);
        EXPECT_EQ(x_of(HudModel::strip_item(25)), 120 + by);
        EXPECT_EQ(x_of(HudModel::strip_item(26)), 60 + by);
        EXPECT_EQ(coop_arrow_n, 3);
        // The x values from before the shift are kept here, and the post pass needs them to undo
        // it.
        EXPECT_EQ(coop_arrow_saved[0], 116);
        EXPECT_EQ(coop_arrow_saved[1], 120);
        EXPECT_EQ(coop_arrow_saved[2], 60);
        EXPECT_EQ(x_of(copy()), 640 - c.x24);  // drawn mirrored
        // The negative width flips the picture and makes x its right edge. At 108 the quiver
        // covers 108 to 140 and the copy covers 640 - 108 = 532 down to 500, its mirror image.
        EXPECT_EQ(w_of(copy()), -32);
        EXPECT_EQ(item_i32(copy(), E::kY), 90);
        EXPECT_EQ(rd32(copy() + E::kPicture), texture_);  // no picture of his own
        // Text can't be flipped, so the count keeps its positive width and takes the mirrored left
        // edge. With 26 at 52 that is 640 - 52 - 40 = 548, covering 548 to 588 against 52 to 92.
        EXPECT_EQ(x_of(count()), 640 - (60 + by) - 40);
        EXPECT_EQ(w_of(count()), 40);
        EXPECT_EQ(rd32(count() + E::kFont), 3u);
        EXPECT_EQ(hud_item_text(count()), "7");
        // The post pass puts player 1's quiver back.
        mk_coop_hud_post();
        EXPECT_EQ(x_of(HudModel::strip_item(24)), 116);
        EXPECT_EQ(x_of(HudModel::strip_item(25)), 120);
        EXPECT_EQ(x_of(HudModel::strip_item(26)), 60);
        // A count of 0 marks the saved positions as used up.
        EXPECT_EQ(coop_arrow_n, 0);
    }
}

TEST_F(QuiverDots, AmmoCountsBelowOneShowZero) {
    struct Case {
        uint16_t ammo;
        const char* shown;
    };
    // The count is read as signed: 0xFFFB is -5 and shows as 0, while 0x7FFF, the largest positive
    // value, shows in full.
    for (const Case& c : {Case{0xFFFB, "0"}, Case{0, "0"}, Case{1, "1"}, Case{300, "300"}, Case{0x7FFF, "32767"}}) {
        wr16(p2_ + 0x304, c.ammo);
        coop_hud_quiver();
        EXPECT_EQ(hud_item_text(count()), c.shown) << c.ammo;
        // Undoes the shift before the next round, so that each quiver pass starts from the game's
        // own layout.
        mk_coop_hud_post();
    }
}

TEST_F(QuiverDots, HisQuiverAndCountAreShownWhileHeIsUpAndPlayerOnesAreShown) {
    struct Case {
        int down;
        uint8_t quiver_on, text_on, copy_on, count_on;
    };
    // The copy follows the quiver element and the count follows the text element, each by itself,
    // and being down hides both. The last case has 7 and 9 as on flags: other non-zero values
    // count as on and come out as 1.
    const Case cases[] = {{0, 1, 1, 1, 1}, {1, 1, 1, 0, 0}, {0, 0, 1, 0, 1}, {0, 1, 0, 1, 0}, {0, 7, 9, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.down << " " << int(c.quiver_on) << " " << int(c.text_on));
        // Within a slot, entry 1 is the slot's own player and entry 0 is player 1.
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

// Player 2 wears a skin: his icon is that hero's, from the game's level pack.
class AmmoPicture : public QuiverDots {
protected:
    void SetUp() override {
        QuiverDots::SetUp();
        level_ = std::make_unique<AmmoLevel>();
        wear("ithvane");
    }
    void TearDown() override {
        // The level goes before the base fixture is torn down, the reverse of the order in SetUp.
        level_.reset();
        QuiverDots::TearDown();
    }
    // s_playas chooses the hero and s_coop_skin turns the skin on. With s_coop_skin back at 0 the
    // hero chosen here no longer counts, which the copy test uses to take the icon away.
    static void wear(const char* key) {
        s_playas = skin_by_name(key);
        s_coop_skin = 1;
    }
    // One HUD frame: the quiver pass shifts player 1's group and the post pass puts it back. The
    // copy is left as drawn, so the tests can read it afterwards.
    void frame() {
        coop_hud_quiver();
        mk_coop_hud_post();
    }
    // The icon pixel i in his picture's block is hero byte v's.
    static uint32_t icon_pixel(uint32_t block, uint32_t i) { return rd32(block + 0x80 + 4 * i); }
    std::unique_ptr<AmmoLevel> level_;
};

TEST_F(AmmoPicture, IsACopyOfTheQuiversObjectAndHeaderOverHisTexels) {
    LogLines log;
    frame();
    EXPECT_EQ(coop_ammo_ok, 1);
    EXPECT_EQ(coop_ammo_dirty, 1);
    const uint32_t object = rd32(copy() + E::kPicture);
    ASSERT_NE(object, texture_);
    // Header, texels and object share one block: the header at 0, the texels from 0x80 to 0x8080
    // and the object at 0x8100. The picture word points to the object, so the block's start is
    // found by going back.
    const uint32_t block = object - 0x8100;
    EXPECT_EQ(block % 4096, 0u);
    // Of the object's words only +0x10, the image address, differs from the quiver's.
    for (uint32_t at = 0; at < 0x40; at += 4)
        EXPECT_EQ(rd32(object + at), at == 0x10 ? block : rd32(texture_ + at)) << at;
    // Of the header's words only +0x30, the texel address, differs, again cut to 26 bits.
    for (uint32_t at = 0; at < 0x80; at += 4)
        EXPECT_EQ(rd32(block + at), at == 0x30 ? (block + 0x80) & 0x3FFFFFFu : rd32(image_ + at)) << at;
    // The first two texels, the middle and the last of the 8192. The first argument of pixel is
    // what changes with the hero: 2 for ithvane, 3 for borrik and 1 for caldrin.
    for (uint32_t i : {0u, 1u, 4095u, 8191u}) EXPECT_EQ(icon_pixel(block, i), AmmoLevel::pixel(2, 6, i)) << i;
    EXPECT_EQ(rd32(quiver() + E::kPicture), texture_);  // player 1's stays his
    EXPECT_EQ(count_of(log.text(), "[COOPAMMO] player 2's ammo icon: texture " + hex_word(object) + " (pixels " +
                                       hex_word(block + 0x80) + ") for player 1's " + hex_word(texture_) + "\n"),
              1u);

    // Made once: the next frames only put it on his quiver (another hero's
    // icon is not asked for).
    wear("borrik");
    // Borrik is worn now, but the picture still has ithvane's texels: a change of skin alone
    // doesn't make it again.
    frame();
    EXPECT_EQ(icon_pixel(block, 5), AmmoLevel::pixel(2, 6, 5));
    EXPECT_EQ(rd32(copy() + E::kPicture), object);
    // A level reset clears the dirty bit: made again in the same block.
    coop_ammo_dirty = 2;
    // The 2 leaves bit 0 clear while another bit is set, so it is that one bit and not the whole
    // word that decides. This time borrik's texels come in, at the same address as before.
    frame();
    EXPECT_EQ(icon_pixel(block, 5), AmmoLevel::pixel(3, 6, 5));
    EXPECT_EQ(rd32(copy() + E::kPicture), object);
    // A new quiver texture of player 1's: made again from it.
    wear("caldrin");
    const uint32_t other = guest_ram(0x40);
    // All 16 words are copied, the image address among them, so the new object differs from the
    // old one only in where it lies. That alone must be enough to make the picture again.
    guest_copy_words(other, texture_, 16);
    wr32(quiver() + E::kPicture, other);
    frame();
    EXPECT_EQ(icon_pixel(block, 5), AmmoLevel::pixel(1, 6, 5));
    EXPECT_EQ(rd32(object + 0x00), rd32(other));
    // His hero has none: player 1's picture stays on his quiver.
    wr32(quiver() + E::kPicture, texture_);
    // Without a skin there is no icon, so coop_ammo_ok drops to 0 and the copy goes back to player
    // 1's picture, although the block made earlier still exists.
    s_coop_skin = 0;
    frame();
    EXPECT_EQ(coop_ammo_ok, 0);
    EXPECT_EQ(rd32(copy() + E::kPicture), texture_);
}

TEST_F(AmmoPicture, OnlyFromAReadable64By128Image) {
    struct Case {
        const char* name;
        uint32_t texture, image, w, h;
        bool asks;
    };
    // A 0 for texture or image means the good one planted by the fixture. Each case after the
    // first spoils one value only, so a failure points to one check.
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
        // Drops the picture made in the case before, which would otherwise be used again. The
        // element block is then asked for anew, since the quiver pass writes into it.
        coop_hud_reset_for_tests();
        coop_el_block();
        coop_ammo_dirty = 0;
        wr32(image_ + 4, c.w);
        wr32(image_ + 8, c.h);
        wr32(texture_ + 0x10, c.image ? c.image : image_);
        wr32(quiver() + E::kPicture, c.texture ? c.texture : texture_);
        frame();
        EXPECT_EQ(coop_ammo_ok, c.asks ? 1 : 0);
        // With no picture of his own the copy carries the same picture word as player 1's quiver,
        // even when that word is one of the bad addresses.
        EXPECT_EQ(rd32(copy() + E::kPicture) != rd32(quiver() + E::kPicture), c.asks);
    }
}

TEST_F(AmmoPicture, TheQuiverDumpIsWrittenOncePerPlayerWithTheSwitch) {
    set_switch("MK_COOP_AMMOLOG", "1");
    // The dump follows words that look like addresses, as with +B8 below, and passes over this
    // one.
    wr32(quiver() + 0xBC, 0xFFFF);  // no address: no line of its own
    LogLines log;
    frame();
    frame();
    // Two frames on slot 0 give one dump, and the frame on slot 1 gives the second. The same
    // character is put into both slots, so it is the slot and not the character that is counted.
    coop_slot_set(1);  // player 3's slot has his own budget
    take_by_hand(1, p2_);
    frame();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPAMMO] quiver element " + hex_word(quiver()) + ": +B0 "), 2u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   +B8 -> " + hex_word(texture_) + ": " + hex_word(kTextureType) + " "), 2u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   +BC"), 0u);
    // Five data lines in each of the two dumps.
    EXPECT_EQ(count_of(text, "[COOPAMMO]   data +"), 10u);
    EXPECT_EQ(count_of(text, "[COOPAMMO]   data +80: "), 2u);
    EXPECT_EQ(count_of(text, "[COOPAMMO] flash element " + hex_word(HudModel::strip_item(25)) + ": +B8 "), 2u);
}

// --- the dot texture -----------------------------------------------------------------

// Texel (x, y) of a 64 x 128 picture in the console's swizzled order.
uint32_t swizzled(uint32_t x, uint32_t y) {
    uint32_t at = 0;
    // The low six bits of x go to the even places and those of y to the odd ones. For (3, 5), x
    // gives 1 + 4 and y gives 2 + 32, so the texel is number 39.
    for (uint32_t b = 0; b < 6; b++) at |= ((x >> b) & 1u) << (2 * b) | ((y >> b) & 1u) << (2 * b + 1);
    // The picture is twice as high as wide, so the seventh bit of y has no partner in x and goes
    // on top as bit 12: the lower 64 rows are a second square of 4096 texels.
    return at | ((y >> 6) & 1u) << 12;
}

// The view's eye 50 behind the line y = 0: a point there at x, height z
// lands at frame x 320 + 8 x, y 240 - 8 z. The camera looks from 30 behind
// it, so a target dot there is 12 across.
constexpr Vec kEye{0.0f, -50.0f, 0.0f};
constexpr Vec kCameraAt{0.0f, -30.0f, 0.0f};

class AimDots : public QuiverDots {
protected:
    void SetUp() override {
        QuiverDots::SetUp();
        scene_ = {kEye, guest_ram(0x400), guest_ram(0x1000), guest_ram(0x100)};
        scene_.plant();
        scene_.set_camera(kCameraAt, {0, 0, 0});
        // The enemy is at z -3 and the dot goes 3 above a target, so it lands on z 0, the middle
        // of the frame at 320, 240.
        enemy_ = plant_character(character_plan{0, 0, -3, 100, 100, 3});
        // Takes the place of the game function at this address. Its ecx is the block that holds
        // the lock, so writing +0x98 there replaces the lock the way a real pick would.
        pick_ = std::make_unique<FakeFn>(0x00053B30, 0);
        pick_->body([](const FakeCall& c) { wr32(c.ecx + 0x98, kNewLock); });
    }
    void TearDown() override {
        pick_.reset();
        QuiverDots::TearDown();
    }
    // An address no test plants a character at, so finding it in a lock word shows that the pick
    // has run.
    static constexpr uint32_t kNewLock = 0x00ABCDE0;
    // The lock isn't in the character itself: +0x494 points to a block and the target's address is
    // at +0x98 in it.
    static uint32_t lock_word(uint32_t character) { return rd32(character + 0x494) + 0x98; }
    static void lock(uint32_t character, uint32_t target) { wr32(lock_word(character), target); }
    static void pad(uint32_t port, uint32_t word) { wr32(kPads + kPadBytes * port, word); }
    // Player 1 on port 2, aiming.
    static void p1_aims() {
        // Port 2 instead of 0, so that code which takes player 1's port for granted reads the
        // wrong pad word and fails.
        wr32(kPort, 2);
        pad(2, 0xFFFFFFFFu);
    }
    void frame() {
        // What is drawn piles up in drawn_, so it is emptied first and a test sees one frame only.
        drawn_.clear();
        coop_aimdot_draw();
    }
    std::vector<DrawnItem> dots() const {
        std::vector<DrawnItem> out;
        // The elements may not have been made yet, in which case this is 0 and nothing counts as a
        // dot. There is one element per player, four in a row, and other drawn items are left out
        // by their address.
        const uint32_t at = coop_aimdot_elements();
        for (const DrawnItem& d : drawn_)
            if (at && d.element >= at && d.element < at + 4 * HudModel::kItemBytes) out.push_back(d);
        return out;
    }
    std::vector<uint32_t> dot_colours() const {
        std::vector<uint32_t> out;
        for (const DrawnItem& d : dots()) out.push_back(d.colour);
        return out;
    }
    // Players 3 and 4 in the game with characters of their own.
    void four_players() {
        set_players(4);
        p3_ = plant_character(character_plan{0, 4, 0, 100, 100, 1});
        p4_ = plant_character(character_plan{0, 6, 0, 100, 100, 1});
        // Slots 1 and 2 belong to players 3 and 4.
        take_by_hand(1, p3_);
        take_by_hand(2, p4_);
    }
    static void bot_aims_until(int slot, uint32_t until) {
        // coop_bot_aim_until stands for the current slot only, so the slot is switched for the
        // write and put back. Without that, the test would go on with another player's state.
        const int live = coop_slot_cur;
        coop_slot_set(slot);
        coop_bot_aim_until = until;
        coop_slot_set(live);
    }
    static uint32_t clock() { return static_cast<uint32_t>(now()); }

    ViewScene scene_{};
    // p3_ and p4_ stay 0 until four_players() is called, and tests use that to tell whether these
    // players exist.
    uint32_t enemy_ = 0, p3_ = 0, p4_ = 0;
    std::unique_ptr<FakeFn> pick_;
};

TEST_F(AimDots, TheDotTextureIsTheQuiversObjectAndHeaderOverTheSwizzledDotPicture) {
    LogLines log;
    frame();
    const uint32_t block = coop_aimdot_texture();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block % 128, 0u);
    EXPECT_EQ(coop_aimdot_failed(), 0);
    // The object is at the block's start, its header at 0x80 and the texels at 0x100, so one
    // allocation holds the whole texture. In the object only +0x10 has to change.
    for (uint32_t at = 0; at < 0x10; at += 4) EXPECT_EQ(rd32(block + at), rd32(texture_ + at)) << at;
    EXPECT_EQ(rd32(block + 0x10), block + 0x80);
    // The texel address moves by as much as the header did, which keeps its distance of 0x80 from
    // the header. Every other header word is the quiver's.
    for (uint32_t at = 0; at < 0x80; at += 4)
        EXPECT_EQ(rd32(block + 0x80 + at), at == 0x30 ? rd32(image_ + 0x30) + (block + 0x80 - image_) : rd32(image_ + at))
            << at;
    EXPECT_EQ(rd32(block + 0x80 + 0x30), (block + 0x100) & 0x3FFFFFFu);  // its own texels
    const uint32_t texels = block + 0x100;
    // Steps of 9 and 7 take 15 rows by 10 columns. Both are odd, so the samples reach rows and
    // columns with all kinds of low bits, where a wrong swizzle would show.
    for (uint32_t y = 0; y < 128; y += 9)
        for (uint32_t x = 0; x < 64; x += 7)
            ASSERT_EQ(rd32(texels + 4 * swizzled(x, y)), coop_aimdot_px[y * 64 + x]) << x << "," << y;
    // Checks the helper itself against places known beforehand, since the loop above would pass if
    // helper and code shared a mistake.
    EXPECT_EQ(swizzled(1, 0), 1u);
    EXPECT_EQ(swizzled(0, 1), 2u);
    EXPECT_EQ(swizzled(32, 0), 1u << 10);
    EXPECT_EQ(swizzled(0, 64), 1u << 12);
    EXPECT_EQ(swizzled(63, 127), 8191u);
    EXPECT_EQ(rd32(texels + 4 * swizzled(32, 64)), 0xF0FFFFFFu);  // the centre: white at alpha 240
    EXPECT_EQ(rd32(texels), 0u);                                  // a corner
    EXPECT_EQ(count_of(log.text(), "[AIMDOT] dot texture built at " + hex_word(block) + " (from the quiver's " +
                                       hex_word(texture_) + ": data " + hex_word(image_) + ", D3D data " +
                                       hex_word(rd32(image_ + 0x30)) + ", format " + hex_word(kFormat) + ")\n"),
              1u);
    // Built once, whatever becomes of the quiver's.
    wr32(quiver() + E::kPicture, 0);
    // The quiver has no picture now. As the dot texture already exists, the quiver's is not looked
    // at again and no failure is recorded.
    frame();
    EXPECT_EQ(coop_aimdot_texture(), block);
    EXPECT_EQ(coop_aimdot_failed(), 0);
}

TEST_F(AimDots, AnUnexpectedQuiverTextureStopsTheDotsWithOneLine) {
    const std::string object_line = "[AIMDOT] the quiver's texture object isn't as expected (";
    const std::string format_line = "[AIMDOT] the quiver's texture isn't 64x128 (format ";
    struct Case {
        const char* name;
        uint32_t texture, type, image, format;
        std::string line;
    };
    // A 0 for texture or image keeps the good one. Where the message would contain an address
    // known only at run time, just its beginning is compared. The sizes 0x75, 0x77 and 0x66 each
    // change one of the two digits of 0x76.
    const Case cases[] = {
        {"texture 0xFFFF", 0xFFFF, kTextureType, 0, kFormat, object_line + "0000FFFF): no dots\n"},
        {"type word", 0, kTextureType + 1, 0, kFormat, object_line},
        {"image 0xFFFF", 0, kTextureType, 0xFFFF, kFormat, object_line},
        {"sizes 0x75", 0, kTextureType, 0, 0x17529A29u, format_line + "17529A29): no dots\n"},
        {"sizes 0x77", 0, kTextureType, 0, 0x17729A29u, format_line + "17729A29): no dots\n"},
        {"sizes 0x66", 0, kTextureType, 0, 0x16629A29u, format_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure lasts until this reset, so without it the first bad case would silence those
        // after it.
        coop_hud_reset_for_tests();
        plant_quiver();
        p1_aims();
        lock(p1_, enemy_);
        // The bad values go in after plant_quiver(), which writes good ones to the same words.
        wr32(texture_, c.type);
        if (c.image) wr32(texture_ + 0x10, c.image);
        wr32(image_ + 0x38, c.format);
        if (c.texture) wr32(quiver() + E::kPicture, c.texture);
        LogLines log;
        frame();
        plant_quiver();  // a good texture later does not bring them back
        frame();
        // Both messages begin this way, so the two frames together may write one line of either
        // kind.
        EXPECT_EQ(count_of(log.text(), "[AIMDOT] the quiver's texture"), 1u);
        EXPECT_EQ(count_of(log.text(), c.line), 1u);
        EXPECT_EQ(coop_aimdot_failed(), 1);
        EXPECT_TRUE(drawn_.empty());
    }
}

TEST_F(AimDots, AQuiverTextureOrImageReachingPastGuestMemoryLeavesTheDotsOffForTheFrame) {
    p1_aims();
    lock(p1_, enemy_);
    // Unlike the bad values in the test before, these are treated as passing: nothing is logged,
    // the failure flag stays 0 and the next frame tries again.
    for (uint32_t bad : {0x87FFFF00u, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(bad);
        LogLines log;
        wr32(quiver() + E::kPicture, bad);
        frame();
        wr32(quiver() + E::kPicture, texture_);
        // From 0x87FFFF80 the header just fits below 0x88000000 and the texels run on to
        // 0x88008000, so checking the header alone would let it through.
        wr32(texture_ + 0x10, bad == 0x87FFFF00u ? 0x87FFFF80u : bad);  // its 32896 bytes cross the top
        frame();
        wr32(texture_ + 0x10, image_);
        EXPECT_TRUE(drawn_.empty());
        EXPECT_EQ(coop_aimdot_texture(), 0u);
        EXPECT_EQ(coop_aimdot_failed(), 0);
        EXPECT_EQ(log.text(), "");
    }
    frame();  // the next good frame builds it
    EXPECT_NE(coop_aimdot_texture(), 0u);
    EXPECT_EQ(dots().size(), 1u);
}

// --- the dots ----------------------------------------------------------------------------

TEST_F(AimDots, ADotInThePlayersColourIsDrawnOverTheEnemyByTheGamesElementDraw) {
    p1_aims();
    lock(p1_, enemy_);
    wr32(quiver() + 0x18, 0x00400080);  // the quiver's own words come with the copy
    frame();
    const std::vector<DrawnItem> d = dots();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].element, coop_aimdot_elements());
    EXPECT_EQ(d[0].ra, 0x000CF48Cu);
    // The target is at 320, 240 and the dot is 12 across, so its corner is 6 less each way.
    EXPECT_EQ(d[0].x, 314);
    EXPECT_EQ(d[0].y, 234);
    EXPECT_EQ(d[0].w, 12);
    EXPECT_EQ(d[0].h, 12);
    EXPECT_EQ(d[0].colour, kP1);
    EXPECT_EQ(d[0].shown, 1);
    EXPECT_EQ(d[0].texture, coop_aimdot_texture());
    EXPECT_EQ(rd32(d[0].element + 0x18), 0x00400080u);
    EXPECT_EQ(rd32(d[0].element + E::kKind), rd32(quiver() + E::kKind));
    // Drawn once through the menus' element hooks (their frame capture).
    ASSERT_EQ(front_end::s_nel[front_end::s_cur], 1);
    EXPECT_EQ(front_end::s_el[front_end::s_cur][0], d[0].element);
    EXPECT_EQ(front_end::s_ret[front_end::s_cur][0], 0x000CF48Cu);
    EXPECT_EQ(xbox_hud_own_col[2].load(), kP1);
    for (int k : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(xbox_hud_own_col[k].load(), 0u) << k;
    // The elements of the other three players stay hidden.
    for (uint32_t i = 1; i < 4; i++) EXPECT_EQ(rd8(hud_item(coop_aimdot_elements(), i) + E::kOn), 0) << i;
    // No longer aiming: his element is hidden and nothing is drawn.
    pad(2, ~kAim);
    frame();
    EXPECT_TRUE(drawn_.empty());
    EXPECT_EQ(rd8(coop_aimdot_elements() + E::kOn), 0);
}

TEST_F(AimDots, EachPlayerAimsByHisPadWordOrHisBotAndNotWhileDown) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<uint32_t> colours;
    };
    // The loop doesn't reset player 1's port, so it carries over from one case to the next, and a
    // case that needs it elsewhere writes it. Players 3 and 4 are likewise kept once planted, and
    // set_players(2) alone takes them out of the game. A bot's time is a limit it must be below:
    // clock() + 1 still aims, clock() doesn't.
    const std::vector<Case> cases = {
        {"nobody", [] {}, {}},
        {"player 1's port word, the aim bit alone", [] { wr32(kPort, 2), pad(2, kAim); }, {kP1}},
        {"player 1's port word without it", [] { wr32(kPort, 2), pad(2, ~kAim); }, {}},
        {"player 1 on port 3", [] { wr32(kPort, 3), pad(3, kAim); }, {kP1}},
        {"player 1 on port 4", [] { wr32(kPort, 4), pad(4, kAim); }, {}},
        {"port 1: player 2", [] { pad(1, kAim); }, {kP2}},
        {"player 2's bot until later", [] { bot_aims_until(0, clock() + 1); }, {kP2}},
        {"player 2's bot until now", [] { bot_aims_until(0, clock()); }, {}},
        {"ports 2 and 3: players 3 and 4", [this] { four_players(), wr32(kPort, 0), pad(2, kAim), pad(3, kAim); },
         {kP3, kP4}},
        {"player 4's bot", [this] { four_players(), bot_aims_until(2, clock() + 5); }, {kP4}},
        {"player 2's bot is not player 3's", [this] { four_players(), bot_aims_until(0, clock() + 5); }, {kP2}},
        {"MK_COOP_TESTAIMALL", [this] { four_players(), set_switch("MK_COOP_TESTAIMALL", "1"); },
         {kP1, kP2, kP3, kP4}},
        {"player 2 down", [this] { set_switch("MK_COOP_TESTAIMALL", "1"), coop_down[1] = 1; }, {kP1}},
        {"player 1 down", [this] { set_switch("MK_COOP_TESTAIMALL", "1"), coop_down[0] = 1; }, {kP2}},
        {"player 3 down",
         [this] {
             four_players(), set_switch("MK_COOP_TESTAIMALL", "1");
             // coop_down belongs to the current slot, so player 3's mark is set with slot 1 live.
             // The loop's own reset writes the live slot's entries only, a point to watch when
             // adding a case after this one.
             coop_slot_set(1), coop_down[1] = 1, coop_slot_set(0);
         },
         {kP1, kP2, kP4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t port = 0; port < 5; port++) pad(port, 0);
        set_switch("MK_COOP_TESTAIMALL", nullptr);
        set_players(2);
        coop_down[0] = coop_down[1] = 0;
        for (int s = 0; s < 3; s++) bot_aims_until(s, 0);
        c.set();
        // Each on an enemy of his own, so that no dots are spread.
        const uint32_t players[4] = {p1_, p2_, p3_, p4_};
        // The enemies stand at x -20, -10, 0 and 10, which is 160, 240, 320 and 400 on the frame,
        // all of them inside it.
        for (int p = 0; p < 4; p++)
            if (players[p]) lock(players[p], plant_character(character_plan{-20.0f + 10 * p, 0, -3, 100, 100, 3}));
        frame();
        EXPECT_EQ(dot_colours(), c.colours);
    }
}

TEST_F(AimDots, TheDotIsSizedByTheCamerasDistance) {
    struct Case {
        float away;
        int32_t x, w;
    };
    // The size is 360 over the distance, kept between 6 and 28 and rounded: 360 / 15 = 24 and 360
    // / 48 = 7.5, which gives 8. At 12 away 30 is cut to 28, and at 100 away 3.6 is raised to 6.
    // The x is 320 less half the size.
    const Case cases[] = {{0.5f, 306, 28}, {1.0f, 306, 28}, {12.0f, 306, 28}, {15.0f, 308, 24}, {36.0f, 315, 10},
                          {48.0f, 316, 8}, {60.0f, 317, 6},  {100.0f, 317, 6}};
    p1_aims();
    lock(p1_, enemy_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        scene_.set_camera({0, -c.away, 0}, {0, 0, 0});
        frame();
        ASSERT_EQ(dots().size(), 1u);
        EXPECT_EQ(dots()[0].x, c.x);
        EXPECT_EQ(dots()[0].w, c.w);
        EXPECT_EQ(dots()[0].h, c.w);
    }
    // 360 / 20 = 18. The place on the frame comes from the view and not from the camera, so the
    // dot is still drawn.
    wr32(ViewScene::kCameraWord, 0);  // no camera: 20 away, and the frustum still places it
    frame();
    ASSERT_EQ(dots().size(), 1u);
    EXPECT_EQ(dots()[0].w, 18);
}

TEST_F(AimDots, TheDotSitsAboveTheTargetByItsKindOrTheSwitchAndIsLiftedInTheFrame) {
    struct Case {
        const char* name;
        const char* z;
        const char* lift;
        bool troll;
        int32_t y;  // frame 240 - 8 (raise - 3) in HUD space, less half the size
    };
    // From frame to HUD, distances from the middle grow by 1.075: frame 212 is 28 above it, and
    // 240 - 28 x 1.075 = 209.9. Taking off half of 12 leaves 203.9, and the fraction is dropped.
    // In the third case the target is the troll boss and the switch's 5 still wins over his 6.5.
    const Case cases[] = {
        {"3 above", nullptr, nullptr, false, 234},
        {"the troll boss 6.5 above", nullptr, nullptr, true, 203},  // frame 212: HUD 209.9, 11.9 across
        {"MK_COOP_AIMDOTZ", "5", nullptr, true, 216},               // frame 224: HUD 222.8, 12.0 across
        {"MK_COOP_AIMDOTLIFT", nullptr, "9.3", false, 224},         // frame 230.7: HUD 230
    };
    p1_aims();
    lock(p1_, enemy_);
    const uint32_t name = guest_ram(0x20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_COOP_AIMDOTZ", c.z);
        set_switch("MK_COOP_AIMDOTLIFT", c.lift);
        ImagePlanter().cstr(name, c.troll ? "TrollBoss01" : "Grunt");
        // The name is found through a pointer at +0x18. The text behind it is rewritten for each
        // case, so the kind has to be told from the name anew on each frame.
        wr32(enemy_ + 0x18, name);
        frame();
        ASSERT_EQ(dots().size(), 1u);
        EXPECT_EQ(dots()[0].y, c.y);
    }
}

TEST_F(AimDots, DotsOnOneEnemyAreSpreadSixTenthsOfTheirMeanSizeApartAboutIt) {
    four_players();
    // All four aim, but player 4 has no lock in the first part, hence three dots.
    set_switch("MK_COOP_TESTAIMALL", "1");
    const uint32_t other = plant_character(character_plan{10, 0, -3, 100, 100, 3});
    lock(p1_, enemy_);
    lock(p2_, enemy_);
    lock(p3_, other);
    frame();
    const std::vector<DrawnItem> d = dots();
    ASSERT_EQ(d.size(), 3u);
    // Size 12 each: 0.6 x 12 apart about x 320.
    EXPECT_EQ(d[0].colour, kP1);
    // Two dots lie 7.2 apart, 3.6 to each side of 320. The corner is cut to a whole number, so
    // 310.4 gives 310 and 317.6 gives 317.
    EXPECT_EQ(d[0].x, 310);  // 316.4 - 6
    EXPECT_EQ(d[1].colour, kP2);
    EXPECT_EQ(d[1].x, 317);  // 323.6 - 6
    EXPECT_EQ(d[2].colour, kP3);
    EXPECT_EQ(d[2].x, 394);  // alone on his: 400 - 6
    // Four on one: (i - 1.5) x 0.6 x 12 about x 320.
    lock(p3_, enemy_);
    lock(p4_, enemy_);
    frame();
    ASSERT_EQ(dots().size(), 4u);
    const int32_t xs[4] = {dots()[0].x, dots()[1].x, dots()[2].x, dots()[3].x};
    EXPECT_EQ(xs[0], 303);  // 309.2 - 6
    EXPECT_EQ(xs[1], 310);  // 316.4 - 6
    EXPECT_EQ(xs[2], 317);  // 323.6 - 6
    EXPECT_EQ(xs[3], 324);  // 330.8 - 6
}

TEST_F(AimDots, AnObjectOfTheCharacterTypesGetsADotOf12AndTheLastLockHolds399Ms) {
    p1_aims();
    const uint32_t object = guest_ram(0x400);
    wrf(object + 0xF0, 2.0f);
    wrf(object + 0xF4, 0.0f);
    // With z at -1.2 the dot is still expected on the middle line at 240, so for such an object it
    // goes 1.2 above and not 3 as for a hero.
    wrf(object + 0xF8, -1.2f);
    struct Case {
        uint32_t type;
        bool dot;
    };
    // The first word has to lie from 0x00170000 to 0x0017FFFF. Both ends are tested, together with
    // the values just outside them.
    for (const Case& c : {Case{0x00170000, true}, Case{0x0017FFFF, true}, Case{0x0016FFFF, false},
                          Case{0x00180000, false}, Case{0x00174980, true}}) {
        SCOPED_TRACE(c.type);
        wr32(object, c.type);
        lock(p1_, object);
        frame();
        ASSERT_EQ(dots().size(), c.dot ? 1u : 0u);
        if (c.dot) {
            EXPECT_EQ(dots()[0].x, 336 - 6);  // frame 336, 240, 12 across
            EXPECT_EQ(dots()[0].y, 234);
            EXPECT_EQ(dots()[0].w, 12);
        }
    }
    // A hostile hero locked on is remembered: the dot stays on him for 399 ms
    // after the lock left him, while he lives.
    lock(p1_, enemy_);
    // This frame makes the code remember the enemy, and the 399 ms count from here.
    frame();
    LogLines log;
    set_switch("MK_COOP_AIMDOTLOG", "1");
    lock(p1_, 0);
    advance_ms(399);
    frame();
    ASSERT_EQ(dots().size(), 1u);
    EXPECT_EQ(dots()[0].x, 314);
    // One more ms makes 400 and the dot is gone. The frame at 399 ms drew it from memory and did
    // not start the time again, since otherwise it would still be there.
    advance_ms(1);
    frame();
    EXPECT_TRUE(dots().empty());
    advance_ms(600);
    lock(p1_, enemy_);
    frame();
    lock(p1_, 0);
    // Health 0. No time has passed since the lock left him, so it is his death alone that ends the
    // dot.
    wr32(enemy_ + 0x2FC, 0);
    frame();
    EXPECT_TRUE(dots().empty());
    const std::string line = "[AIMDOT] P1 aiming at " + hex_word(enemy_) + " (?), 30.0 from the camera: dot 12 at 320,240";
    EXPECT_EQ(count_of(log.text(), line + " (the last lock)\n"), 1u);
    EXPECT_EQ(count_of(log.text(), line + "\n"), 1u);
}

TEST_F(AimDots, TargetsOutsideTheFrameGetNoDot) {
    struct Case {
        float x, z;
        bool dot;
    };
    // Frame x 320 + 8 x, y 240 - 8 (z + 3); bounds 8 and 632, 8 and 472.
    const Case cases[] = {{-39.0f, -3.0f, true},  {-39.0625f, -3.0f, false}, {39.0f, -3.0f, true},
                          {39.0625f, -3.0f, false}, {0.0f, 26.0f, true},      {0.0f, 26.0625f, false},
                          {0.0f, -31.9375f, true},  {0.0f, -32.0625f, false}};
    p1_aims();
    lock(p1_, enemy_);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
        wrf(enemy_ + 0xF0, c.x);
        wrf(enemy_ + 0xF8, c.z);
        frame();
        EXPECT_EQ(dots().size(), c.dot ? 1u : 0u);
    }
}

TEST_F(AimDots, TheStepWaitsForCloneCoopBothPlayersTheGameAndTheHud) {
    struct Case {
        const char* name;
        std::function<void()> set;
        bool dot;
    };
    // The word at 0x004AD050 is 6 during play, and only then does the age of the last HUD draw
    // matter: 300 ms is still fresh and 301 is not. On another screen the same 301 ms do no harm.
    const std::vector<Case> cases = {
        {"as planted", [] {}, true},
        {"MK_COOP_NOAIMDOT", [this] { set_switch("MK_COOP_NOAIMDOT", ""); }, false},
        {"co-op on, not clone", [this] { set_coop_mode(1); }, false},
        {"the menu's co-op", [this] { set_coop_mode(0), mk_coop_menu_on = 1; }, true},
        {"game over", [] { coop_gameover = 1; }, false},
        {"player 2 at 0xFFFF", [] { coop_p2 = 0xFFFF; }, false},
        {"player 2 at 0x88000000", [] { coop_p2 = 0x88000000; }, false},
        {"player 1 at 0xFFFF", [] { coop_first_char = 0xFFFF; }, false},
        {"play, the HUD drawn 300 ms ago",
         [] { wr32(0x004AD050, 6), mk_hud_drawn_ms = now() - 300; }, true},
        {"play, the HUD drawn 301 ms ago",
         [] { wr32(0x004AD050, 6), mk_hud_drawn_ms = now() - 301; }, false},
        {"another screen, the HUD drawn 301 ms ago",
         [] { wr32(0x004AD050, 5), mk_hud_drawn_ms = now() - 301; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round puts back everything a case may have changed, and c.set() comes after that so
        // its value is the one the frame sees.
        coop_hud_reset_for_tests();
        plant_quiver();
        set_coop_mode(3);
        set_switch("MK_COOP_NOAIMDOT", nullptr);
        mk_coop_menu_on = 0;
        coop_gameover = 0;
        coop_p2 = p2_;
        coop_first_char = p1_;
        wr32(0x004AD050, 0);
        mk_hud_drawn_ms = now();
        p1_aims();
        lock(p1_, enemy_);
        c.set();
        frame();
        EXPECT_EQ(dots().size(), c.dot ? 1u : 0u);
    }
}

// --- locks on allies ------------------------------------------------------------------------

TEST_F(AimDots, ALockOnAnAllyIsReplacedByTheTargetPickInCoopOnly) {
    four_players();
    const uint32_t friendly = plant_character(character_plan{0, 8, 0, 100, 100, 2});
    const uint32_t not_hero = plant_character(character_plan{0, 8, 0, 100, 100, 2});
    // Same side as the friendly hero but another type word, so this case shows that being on the
    // players' side isn't enough to lose a lock: the target must be a hero too.
    wr32(not_hero, 0x00174980);
    // Targets: 0 player 1, 1 player 2, 2 player 3, 3 an enemy, 4 a friendly
    // hero, 5 a friendly prop.
    const uint32_t targets[6] = {p1_, p2_, p3_, enemy_, friendly, not_hero};
    struct Case {
        const char* name;
        int player, target;
        bool versus, allies, replaced;
    };
    const Case cases[] = {
        {"player 1 on player 2", 0, 1, false, false, true},
        {"player 2 on player 1", 1, 0, false, false, true},
        {"player 1 on player 3", 0, 2, false, false, true},
        {"player 4 on player 3", 3, 2, false, false, true},
        {"player 3 on a friendly hero", 2, 4, false, false, true},
        {"player 1 on a friendly prop", 0, 5, false, false, false},
        {"player 1 on an enemy", 0, 3, false, false, false},
        {"versus", 0, 1, true, false, false},
        {"MK_COOP_LOCKALLIES", 0, 1, false, true, false},
    };
    // Nobody is made to aim in this test: locks are looked at whether or not the player is aiming.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pick_->calls.clear();
        set_versus_on(c.versus ? 1 : 0);
        set_switch("MK_COOP_LOCKALLIES", c.allies ? "1" : nullptr);
        const uint32_t players[4] = {p1_, p2_, p3_, p4_};
        const uint32_t target = targets[c.target];
        lock(players[c.player], target);
        frame();
        // An ASSERT, because the checks below read calls[0], which would not exist without a call.
        ASSERT_EQ(pick_->calls.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(rd32(lock_word(players[c.player])), c.replaced ? kNewLock : target);
        if (c.replaced) {
            EXPECT_EQ(pick_->calls[0].ecx, rd32(players[c.player] + 0x494));
            EXPECT_EQ(pick_->calls[0].ra, 0x000D19A2u);
        }
        // Takes the lock away again, or the next case would find it on this player and the pick
        // would run twice.
        lock(players[c.player], 0);
    }
}

TEST_F(AimDots, TheClearedLockIsLoggedAtMostOncePer1001Ms) {
    LogLines log;
    // The frames are at 0, 1000, 1001 and 1501 ms. The lock is replaced in all four, but the line
    // is written only at 0 and at 1001, since 1000 ms is not yet enough.
    for (uint32_t step : {0u, 1000u, 1u, 500u}) {
        advance_ms(step);
        lock(p1_, p2_);
        frame();
    }
    EXPECT_EQ(pick_->calls.size(), 4u);
    EXPECT_EQ(count_of(log.text(), "[COOPAIM] P1's lock on an ally (" + hex_word(p2_) + " P2): cleared, now 00ABCDE0\n"),
              2u);
}

TEST_F(AimDots, TheTestSwitchForcesTheLocksOfPlayersTwoToFour) {
    const uint32_t names = guest_ram(0x100);
    auto named = [&](uint32_t c, uint32_t at, const char* name) {
        ImagePlanter().cstr(names + at, name);
        wr32(c + 0x18, names + at);
        // Each one is added to coop_chars by hand, so that the forced lock can find it.
        coop_chars[coop_nchars++] = c;
        return c;
    };
    // Player 2 stands at (0, 2, 0).
    const uint32_t far = named(plant_character(character_plan{0, 42, 0, 100, 100, 3}), 0x00, "Ogre");     // 40 away
    const uint32_t high = named(plant_character(character_plan{0, 4, 8.5f, 100, 100, 3}), 0x10, "Imp");   // 8.5 up
    const uint32_t dead = named(plant_character(character_plan{0, 3, 0, 0, 100, 3}), 0x20, "Orc");
    const uint32_t near = named(plant_character(character_plan{0, 41.9f, 8, 100, 100, 3}), 0x30, "OrcChief");
    struct Case {
        const char* value;
        uint32_t lock;
    };
    // "near" passes over the Imp, only 2 away but 8.5 up, and takes OrcChief, 39.9 away and 8 up.
    // Names match on their beginning in either case: "orc" skips the dead Orc for OrcChief, and
    // "imp" finds the Imp in spite of its height. "Troll" matches nobody and the lock stays 0.
    for (const Case& c : {Case{"near", near}, Case{"orc", near}, Case{"OG", far}, Case{"imp", high}, Case{"Troll", 0}}) {
        SCOPED_TRACE(c.value);
        set_switch("MK_COOP_TESTP2LOCK", c.value);
        // Both locks are emptied first, so that what is read afterwards was written in this frame.
        lock(p1_, 0);
        lock(p2_, 0);
        frame();
        EXPECT_EQ(rd32(lock_word(p2_)), c.lock);
        EXPECT_EQ(rd32(lock_word(p1_)), 0u);  // player 1's is never forced
    }
    (void)dead;
}

TEST_F(AimDots, TheAimLineIsWrittenEvery700MsPerPlayer) {
    set_switch("MK_COOP_AIMLOG", "1");
    p1_aims();
    lock(p1_, enemy_);
    LogLines log;
    // The frames are at 0, 699 and 700 ms, so a line is due at the first and the third. Player 2
    // neither aims nor has a lock and still gets his lines, with zeros for the target.
    for (uint32_t step : {0u, 699u, 1u}) {
        advance_ms(step);
        frame();
    }
    EXPECT_EQ(count_of(log.text(), "[AIMLOG] P1 aim 1 down 0 lock " + hex_word(enemy_) + " (vt 001741C0) at 0.0 0.0 0.0\n"),
              2u);
    EXPECT_EQ(count_of(log.text(), "[AIMLOG] P2 aim 0 down 0 lock 00000000 (vt 00000000) at 0.0 2.0 0.0\n"), 2u);
}

}  // namespace VAVODO_TEST_FILE
