// The panels of players 3 and 4: the gates, the sword pieces scaled under
// player 1's strip (player 4 mirrored), the grey of a downed player, the
// ammo icon made in contiguous memory, the gauge with his fill and ring,
// the rating word and special-move name boxes with their clamps, the lent
// list and its giving back, and the reads through other slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ammo_level.h"
#include "coop_hud_test.h"
#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/meters.h"
#include "mods/coop_hud/px_panels.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

constexpr uint32_t kGrey = 0xFF909090u;
// Of these seven, the order in the lent list is strip item 0, then 7, 8, 16, 24, 25 and 26. The
// cases below index pieces by that order, so the quiver is piece 4.
constexpr uint32_t kSwordPieces = 7;  // strip items 0, 7, 8, 16, 24, 25, 26 are shown
// In list order: the gauge's back, the experience fill, elements 3 and 4, and the ring. Hiding
// element 4 in the game's gauge takes its piece out and moves the later ones down by one.
constexpr uint32_t kGaugePieces = 5;

struct Box {
    int32_t x, y, w, h;
};

// Slot 1 is player 3 and slot 2 is player 4, while the strip copies are numbered from 0, so set s
// belongs to slot s + 1. For each player the lent list holds sword pieces, gauge pieces, then his
// rating word and name if they are due; player 4's run starts after player 3's. The index sums in
// the cases depend on that order.
class PxPanels : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_coop_mode(3);
        wrf(app::Hud::kExperienceBarLength, 80.0f);
        for (int slot = 0; slot < 3; slot++) {
            character_[slot] = plant_character({});
            take_by_hand(slot, character_[slot]);
        }
        // The 16-bit ammo counts, one positive and one negative, so that a case can tell a signed
        // read from an unsigned one: read unsigned, 0xFFFD would be 65533 and not fall below 1.
        wr16(character_[1] + 0x304, 7);
        wr16(character_[2] + 0x304, 0xFFFD);  // -3
        for (int s = 0; s < 2; s++) {
            copy_strip(s);
            // With the bar length of 80, a quarter gives a fill of 20, which becomes 8 high at the
            // panel's 0.4. A record of 10000 points at the same level gives an empty bar, so 12500
            // is 2500 into the span.
            record(s + 1, 9, 12500);  // a quarter of the top level's span
        }
    }
    // Copies the strip as it stands now in guest memory into host memory and marks the copy
    // usable. Changes made to the guest strip afterwards don't reach it; use strip_word for those.
    static void copy_strip(int set) {
        vavodo_copy_out(coop_sw_xa[set], HudModel::kStrip, HudModel::kStripBytes);
        coop_sw_xok[set] = 1;
    }
    // The strip copies are host memory, so the word goes in with memcpy and not with the guest
    // writers. The offset is counted from the start of item k.
    static void strip_word(int set, uint32_t k, uint32_t offset, uint32_t v) {
        std::memcpy(coop_sw_xa[set] + HudModel::kItemBytes * k + offset, &v, 4);
    }
    // Slot `slot`'s hero record in his image: its level and points.
    static void record(int slot, uint32_t level, uint32_t points) {
        in_slot(slot, [&] {
            std::memcpy(coop_s2 + 0x400 + 0x78, &level, 4);
            std::memcpy(coop_s2 + 0x400 + 0x6C, &points, 4);
        });
    }
    // Makes the slot live while f runs, so that the coop variables f touches are that player's,
    // then puts back the slot that was live before. Values that f needs from outside are worked
    // out before the call.
    template <class F>
    static void in_slot(int slot, F f) {
        const int live = coop_slot_cur;
        coop_slot_set(slot);
        f();
        coop_slot_set(live);
    }
    static uint32_t piece(uint32_t n) { return hud_item(coop_px_el, n); }
    static Box box(uint32_t at) {
        return {item_i32(at, E::kX), item_i32(at, E::kY), item_i32(at, E::kW), item_i32(at, E::kH)};
    }
    static void expect_box(uint32_t at, Box want, const char* what) {
        const Box got = box(at);
        EXPECT_EQ(got.x, want.x) << what;
        EXPECT_EQ(got.y, want.y) << what;
        EXPECT_EQ(got.w, want.w) << what;
        EXPECT_EQ(got.h, want.h) << what;
    }
    // A list number of -1 means nothing is lent, and it must not be used to look up a count, so
    // that case answers 0.
    static uint32_t lent() { return coop_px_slot.list < 0 ? 0 : hud_list_count(coop_px_slot.list); }
    // A text of `n` letters in guest memory.
    uint32_t guest_text(uint32_t n) {
        // Letters are 16 bits wide, with a zero after the last: 5 letters take 12 bytes. The
        // letters run from A to Z and start again, so the length is what matters to a case, not
        // the wording.
        const uint32_t at = guest_ram(2 * (n + 1));
        for (uint32_t k = 0; k < n; k++) wr16(at + 2 * k, 'A' + k % 26);
        wr16(at + 2 * n, 0);
        return at;
    }
    // The end time goes into the player's own slot, but the word's text sits in the game's gauge
    // item 14, which both players share. The last call therefore sets the letters for both panels.
    void popup_due(int slot, uint32_t letters) {
        const uint32_t until = static_cast<uint32_t>(now()) + 1000;
        in_slot(slot, [&] { coop_p2pop_until = until; });
        wr32(HudModel::gauge_item(14) + E::kText, guest_text(letters));
    }
    // The name began 100 ms ago. The same text goes into his slot and into the game's item 15, so
    // the game appears to be showing his name; a case that wants the game to show another name
    // must write item 15 again afterwards.
    void name_due(int slot, uint32_t letters) {
        const uint32_t text = guest_text(letters), since = static_cast<uint32_t>(now()) - 100;
        in_slot(slot, [&] {
            coop_p2name_on = 1;
            coop_p2name_t = since;
            coop_p2name_txt = text;
        });
        wr32(HudModel::gauge_item(15) + E::kText, text);
    }
    uint32_t character_[3] = {};
};

// --- the gates and the lent list ---------------------------------------------------

TEST_F(PxPanels, ThreePlayersBuildOnlyPlayerThreesPanelThroughTheLastFreeList) {
    set_players(3);
    coop_px_swords();
    ASSERT_EQ(coop_px_slot.list, 20);
    EXPECT_EQ(hud_list_table(20), coop_px_el);
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces);
    EXPECT_TRUE(hud_list_on(20));
    for (uint32_t n = 0; n < lent(); n++) EXPECT_GT(item_i32(piece(n), E::kX), 0) << n;  // none mirrored
    // Giving back restores the list's own table and item count and switches it off; a list left
    // pointing at coop_px_el would go on drawing these pieces.
    coop_px_swords_post();
    EXPECT_EQ(coop_px_slot.list, -1);
    EXPECT_EQ(hud_list_table(20), app::Hud::kGroups[20].live);
    EXPECT_EQ(hud_list_count(20), app::Hud::kGroups[20].items);
    EXPECT_FALSE(hud_list_on(20));
}

TEST_F(PxPanels, FourPlayersBuildBothAndTheLendSkipsUsedAndLentLists) {
    set_players(4);
    hud_list_set_on(20, 1);
    // List 19 is not switched on but is already lent to the other sword pass, so the search has to
    // check both conditions: 20 is in use, 19 is lent, 18 is taken.
    coop_sw_slot.list = 19;
    LogLines log;
    coop_px_swords();
    EXPECT_EQ(coop_px_slot.list, 18);
    EXPECT_EQ(lent(), 2 * (kSwordPieces + kGaugePieces));
    EXPECT_TRUE(log.has("[COOPSWORD] players 3 and 4's swords: 24 pieces through HUD slot 18\n"));
}

TEST_F(PxPanels, WithNoFreeListNothingIsLentAndTheFirstLineSaysSo) {
    set_players(3);
    // List 0 is left out of the loop because it is the strip's own list, and the panels are built
    // only while it is on.
    for (int n = 1; n < HudModel::kLists; n++) hud_list_set_on(n, 1);
    LogLines log;
    coop_px_swords();
    EXPECT_EQ(coop_px_slot.list, -1);
    EXPECT_EQ(hud_list_table(1), app::Hud::kGroups[1].live);
    hud_list_set_on(1, 0);
    coop_px_swords();
    EXPECT_EQ(coop_px_slot.list, 1);
    // The pieces are counted before a list is looked for, so the line reports 12 pieces even with
    // slot -1. The second call does get list 1 but prints nothing.
    EXPECT_EQ(count_of(log.text(), "[COOPSWORD] players 3 and 4's swords: 12 pieces through HUD slot -1\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[COOPSWORD] players 3 and 4's swords"), 1u);  // the first time only
}

TEST_F(PxPanels, EachGateLeavesNothingLent) {
    struct Case {
        const char* what;
        int mode, players;
        bool versus, tdm, off, list0;
    } cases[] = {
        {"not clone mode", 2, 4, false, false, false, true},
        {"two players", 3, 2, false, false, false, true},
        {"versus of two", 3, 4, true, false, false, true},
        {"switched off", 3, 4, false, false, true, true},
        {"the strip hidden", 3, 4, false, false, false, false},
        {"versus of four", 3, 4, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_coop_mode(c.mode);
        set_players(c.players);
        set_versus_on(c.versus);
        set_vs_team(c.tdm);
        set_switch("MK_COOP_NOPXSWORD", c.off ? "1" : nullptr);
        hud_list_set_on(0, c.list0);
        // A stale list number from an earlier frame. A gated call must still reset it to -1, or
        // the giving back would work on a list that was not lent in this frame.
        coop_px_slot.list = 7;
        coop_px_swords();
        // Five rows fail one condition each; the last, versus with teams, passes them all and must
        // build. It shows that the other rows fail through their gate and not through the setup.
        const bool built = c.mode == 3 && c.players >= 3 && (!c.versus || c.tdm) && !c.off && c.list0;
        EXPECT_EQ(coop_px_slot.list >= 0, built);
        coop_px_swords_post();
    }
}

TEST_F(PxPanels, APlayerWithoutAStripOrAGuestCharacterIsSkipped) {
    set_players(4);
    coop_sw_xok[0] = 0;
    // The character's address lies just past guest memory, so player 4 is skipped, while player 3
    // is skipped for his missing strip copy. With no pieces at all, no list is taken either.
    in_slot(2, [] { coop_p2 = 0x88000000u; });
    coop_px_swords();
    EXPECT_EQ(coop_px_slot.list, -1);
    in_slot(2, [this] { coop_p2 = character_[2]; });
    coop_px_swords();
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces);
    // Player 4's pieces move up to index 0 when player 3 has none. The negative width of the
    // picture is the mark of a mirrored piece.
    EXPECT_LT(item_i32(piece(0), E::kW), 0);  // player 4's
}

// --- sword pieces --------------------------------------------------------------------

TEST_F(PxPanels, SwordPiecesScaledUnderTheStripAndMirroredForPlayerFour) {
    set_players(4);
    coop_px_swords();
    const uint32_t four = kSwordPieces + kGaugePieces;
    struct Case {
        const char* what;
        // Mirroring is about the 640 wide screen. A picture gets x = 640 - x and a negative width:
        // 21 becomes 619 with -184. The bars and the ammo count keep a positive width and only
        // move, to 640 - x - w: 640 - 64 - 123 = 453, so their content is not drawn backwards.
        Box three, four;
    } cases[] = {
        {"picture", {21, 73, 184, 46}, {619, 73, -184, 46}},
        {"red bar (by position)", {64, 90, 123, 5}, {453, 90, 123, 5}},
        {"green bar (by position)", {64, 90, 123, 5}, {453, 90, 123, 5}},
        {"end piece", {200, 80, 17, 28}, {440, 80, -17, 28}},
        {"quiver", {192, 80, 19, 19}, {448, 80, -19, 19}},
        {"quiver flash", {194, 80, 19, 19}, {446, 80, -19, 19}},
        {"ammo count (by position)", {151, 78, 40, 16}, {449, 78, 40, 16}},
    };
    for (uint32_t n = 0; n < kSwordPieces; n++) {
        expect_box(piece(n), cases[n].three, cases[n].what);
        expect_box(piece(four + n), cases[n].four, cases[n].what);
        EXPECT_EQ(rd8(piece(n) + E::kOn), 1) << cases[n].what;
        // The nested choice turns the piece number back into its strip item: 0 stays 0, 1 and 2
        // become 7 and 8, 3 becomes 16, and 4 to 6 become 24 to 26.
        EXPECT_EQ(rd32(piece(n) + E::kColour), rd32(HudModel::strip_item(n == 0 ? 0 : n < 3 ? 6 + n : n == 3 ? 16 : 20 + n) + E::kColour))
            << cases[n].what;
    }
    EXPECT_EQ(hud_item_text(piece(6)), "7");
    EXPECT_EQ(hud_item_text(piece(four + 6)), "0");  // below 1
}

TEST_F(PxPanels, ADownedPlayersWholePanelIsGrey) {
    set_players(4);
    in_slot(1, [] { coop_down[1] = 1; });
    popup_due(1, 5);
    name_due(1, 5);
    coop_px_swords();
    // Player 3 has 12 pieces here, so his word is piece 12, his name 13, and player 4's pieces run
    // from 14 to 25.
    const uint32_t each = kSwordPieces + kGaugePieces;
    for (uint32_t n = 0; n < each; n++) EXPECT_EQ(rd32(piece(n) + E::kColour), kGrey) << n;
    // His word and name keep the game's colours, and player 4 his own.
    EXPECT_EQ(rd32(piece(each) + E::kColour), rd32(HudModel::gauge_item(14) + E::kColour));
    EXPECT_EQ(rd32(piece(each + 1) + E::kColour), rd32(HudModel::gauge_item(15) + E::kColour));
    for (uint32_t n = each + 2; n < 2 * each + 2; n++) EXPECT_NE(rd32(piece(n) + E::kColour), kGrey) << n;
}

// --- the ammo icon -------------------------------------------------------------------

class PxAmmoIcon : public PxPanels {
protected:
    void SetUp() override {
        PxPanels::SetUp();
        set_players(3);
        texture_ = xbox_ContiguousAlloc(64, 16);
        // The header takes 0x80 bytes and the pixels 64 * 128 * 4 = 0x8000. The address goes into
        // word 0x10 of the texture object.
        image_ = xbox_ContiguousAlloc(0x80 + 0x8000, 16);
        for (uint32_t at = 0; at < 64; at += 4) wr32(texture_ + at, 0x1709C400u + at);
        // The image address, and below it the width and height, are written after the loops that
        // fill every word, which would otherwise overwrite them. The fill values differ from word
        // to word, so a copied word can be told from a patched one.
        wr32(texture_ + 0x10, image_);
        for (uint32_t at = 0; at < 0x80; at += 4) wr32(image_ + at, 0x5A000000u + at);
        wr32(image_ + 4, 64);
        wr32(image_ + 8, 128);
        strip_word(0, HudModel::kQuiver, E::kPicture, texture_);
        // Player 3 plays Borrik: his icon from Borrik's level pack.
        level_ = std::make_unique<AmmoLevel>();
        s_px_skin[0] = skin_by_name("borrik");
    }
    void TearDown() override {
        // The level pack goes before the base fixture is torn down, while the state it was set up
        // on still stands.
        level_.reset();
        PxPanels::TearDown();
    }
    static constexpr uint32_t kQuiverPiece = 4;
    uint32_t texture_ = 0, image_ = 0;
    std::unique_ptr<AmmoLevel> level_;
};

TEST_F(PxAmmoIcon, MadeOnceInContiguousMemoryAndRemadeForANewLevel) {
    LogLines log;
    coop_px_swords();
    const uint32_t object = rd32(piece(kQuiverPiece) + E::kPicture);
    // The made block holds the 0x80 header, 0x8000 bytes of pixels and 0x80 more, and the texture
    // object follows at 0x8100. Going back by that much from the piece's picture finds the start.
    const uint32_t block = object - 0x8100;
    EXPECT_EQ(rd32(block + 0x80 + 4 * 9), AmmoLevel::pixel(3, 6, 9));
    EXPECT_EQ(block % 0x1000, 0u);
    EXPECT_EQ(rd32(object + 0x10), block);
    EXPECT_EQ(rd32(object + 0x14), 0x1709C414u);
    EXPECT_EQ(rd32(block + 0x3C), 0x5A00003Cu);
    // Word 0x30 of the header is not copied like the others: it must point at the new pixels,
    // given as the low 26 bits of their address. The planted value there was 0x5A000030.
    EXPECT_EQ(rd32(block + 0x30), (block + 0x80) & 0x3FFFFFFu);
    EXPECT_TRUE(log.has("[COOPAMMO] player 3's ammo icon: texture " + hex_word(object) + "\n"));
    coop_px_swords_post();
    // Made once: another hero's icon is not asked for within the level.
    s_px_skin[0] = skin_by_name("ithvane");
    coop_px_swords();
    EXPECT_EQ(rd32(piece(kQuiverPiece) + E::kPicture), object);
    EXPECT_EQ(rd32(block + 0x80 + 4 * 9), AmmoLevel::pixel(3, 6, 9));
    coop_px_swords_post();
    // A changed level number makes the cached icon invalid. With no picture to be had for the
    // hero, the piece falls back to the texture in the strip copy and doesn't keep the last
    // level's icon.
    coop_level_n += 1;
    s_px_skin[0] = -1;  // no picture for this hero now
    coop_px_swords();
    EXPECT_EQ(rd32(piece(kQuiverPiece) + E::kPicture), texture_);
}

TEST_F(PxAmmoIcon, TexturesOutsideContiguousMemoryOrOfAnotherSizeKeepTheGamesPicture) {
    struct Case {
        const char* what;
        uint32_t texture;
        uint32_t width, height;
    } cases[] = {
        {"no guest object", 0xFFFFFFF0u, 64, 128},
        {"outside the window", 0, 64, 128},
        {"63 wide", 1, 63, 128},
        {"129 high", 1, 64, 129},
    };
    const uint32_t plain = 0x02200000;  // guest RAM below the contiguous window
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table's 0 and 1 are marks, not addresses: 0 picks the plain RAM object and 1 the
        // contiguous texture. Any other value is used as it is.
        const uint32_t t = c.texture == 0 ? plain : c.texture == 1 ? texture_ : c.texture;
        // Gives the plain object a readable image of the right size, so that its own address is
        // the only thing that can rule it out.
        wr32(plain + 0x10, image_);
        strip_word(0, HudModel::kQuiver, E::kPicture, t);
        wr32(image_ + 4, c.width);
        wr32(image_ + 8, c.height);
        coop_px_swords();
        EXPECT_EQ(rd32(piece(kQuiverPiece) + E::kPicture), t);
        coop_px_swords_post();
    }
}

// --- the gauge -----------------------------------------------------------------------

TEST_F(PxPanels, TheGaugeTakesHisFillAndHisRingMirroredForPlayerFour) {
    set_players(4);
    record(2, 9, 10000);  // player 4: an empty bar
    in_slot(1, [] {
        coop_gmx_ok = 1;
        uint8_t* ring = coop_gmx_a;
        // His ring's box in the game's gauge coordinates, where the gauge starts at y 400. At 0.4
        // the 30 x 30 becomes 12 x 12, and the 10 below the gauge's top becomes 4: 74 + 4 = 78.
        const int32_t geometry[4] = {100, 410, 30, 30};
        std::memcpy(ring + E::kX, geometry, sizeof geometry);
        const float angle = 1.25f;
        std::memcpy(ring + E::kSweep, &angle, 4);
    });
    coop_px_swords();
    const uint32_t g = kSwordPieces, four = kSwordPieces + kGaugePieces + kSwordPieces;
    expect_box(piece(g + 0), {254, 74, 4, 16}, "gauge back");
    // The fill is held at its lower edge: 68 + 8 = 76 here, and the empty one below sits at 76
    // with height 0. It grows upwards, and an empty one is switched off as well.
    expect_box(piece(g + 1), {259, 68, 4, 8}, "fill: a quarter of 80");
    expect_box(piece(g + 2), {269, 74, 4, 16}, "element 3");
    expect_box(piece(g + 3), {274, 74, 4, 16}, "element 4");
    expect_box(piece(g + 4), {283, 78, 12, 12}, "his ring");
    EXPECT_EQ(rdf(piece(g + 4) + E::kSweep), 1.25f);
    EXPECT_EQ(rd8(piece(g + 1) + E::kOn), 1);
    expect_box(piece(four + 0), {386, 74, -4, 16}, "4: gauge back");
    expect_box(piece(four + 1), {377, 76, 4, 0}, "4: empty fill");
    EXPECT_EQ(rd8(piece(four + 1) + E::kOn), 0);
    expect_box(piece(four + 3), {366, 74, -4, 16}, "4: element 4");
    // Player 4's slot has no ring copy, so the game's own ring is scaled in its place, with the
    // game's sweep of 0. The switch further down puts player 3 on the same path.
    expect_box(piece(four + 4), {357, 74, 4, 16}, "4: the game's ring (his not drawn)");
    EXPECT_EQ(rd32(piece(four + 4) + E::kSweep), 0u);
    set_switch("MK_COOP_NOPXMETER", "1");
    coop_px_swords_post();
    coop_px_swords();
    EXPECT_EQ(rd32(piece(g + 4) + E::kSweep), 0u);
}

TEST_F(PxPanels, WhileTheGameHidesItsGaugeOnlySwordPiecesAreShown) {
    set_players(3);
    popup_due(1, 5);
    name_due(1, 5);
    wr8(HudModel::gauge_item(0) + E::kOn, 0);
    coop_px_swords();
    // A hidden gauge drops the word and the name too, although both are due. Nothing of the game's
    // was replaced, so its word has to stay on and nothing is marked as hidden.
    EXPECT_EQ(lent(), kSwordPieces);
    EXPECT_EQ(rd8(HudModel::gauge_item(14) + E::kOn), 1);
    EXPECT_EQ(coop_pop_hid, 0);
}

// --- popup and name ------------------------------------------------------------------

TEST_F(PxPanels, RatingWordsAreClampedToTheirPlayersHalf) {
    set_players(4);
    popup_due(1, 5);
    popup_due(2, 5);
    coop_px_swords();
    const uint32_t three = kSwordPieces + kGaugePieces, four = 2 * three + 1;
    // A box is 21 per letter plus 12: 5 * 21 + 12 = 117. Player 3's half runs from 4 to 316 and
    // player 4's from 324 to 636.
    expect_box(piece(three), {199, 91, 117, 40}, "player 3 moved to end at 316");
    expect_box(piece(four), {324, 91, 117, 40}, "player 4 from 324");
    EXPECT_EQ(rd8(piece(three) + E::kOn), 1);
    EXPECT_EQ(rd8(HudModel::gauge_item(14) + E::kOn), 0);
    EXPECT_EQ(rd8(HudModel::gauge_item(10) + E::kOn), 0);
    EXPECT_EQ(coop_pop_hid, 1);
    // The saved flags hold what the game had on before the hiding, so that the later pass gives
    // back just that. The second one belongs to the word, item 14.
    EXPECT_EQ(coop_pop_saved[0], 1);
    EXPECT_EQ(coop_pop_saved[1], 1);
    mk_coop_hud_post();
    EXPECT_EQ(rd8(HudModel::gauge_item(14) + E::kOn), 1);
    EXPECT_EQ(rd8(HudModel::gauge_item(10) + E::kOn), 1);

    set_switch("MK_COOP_PXPOPCW", "40");
    // Ends player 3's popup, as the 15 letters written next would otherwise be his word too.
    // Player 4's word then follows two panels of 12 pieces, at index 24.
    in_slot(1, [] { coop_p2pop_until = 0; });
    popup_due(2, 15);
    coop_px_swords();
    // 15 * 40 + 12 = 612 is wider than his half. The right edge wins, so the box starts at 636 -
    // 612 = 24; a rating word is not narrowed.
    expect_box(piece(2 * three), {24, 91, 612, 40}, "player 4 moved to end at 636");
}

TEST_F(PxPanels, NoRatingWordWhileTheGamesWordIsDownOrHisPopupIsOver) {
    set_players(3);
    popup_due(1, 5);
    wr8(HudModel::gauge_item(14) + E::kOn, 0);
    coop_px_swords();
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces);
    coop_px_swords_post();
    coop_pop_hid = 1;  // the pass hid it this frame: its saved flag counts
    coop_pop_saved[1] = 1;
    coop_px_swords();
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces + 1);
    coop_px_swords_post();
    // The popup was due for 1000 ms, and it is over in the very millisecond that its end time
    // names.
    advance_ms(1000);  // the popup's end
    coop_px_swords();
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces);
}

TEST_F(PxPanels, ALongNameIsBoxed312By80AndTheGamesOwnNameHidden) {
    set_players(3);
    name_due(1, 20);
    coop_px_swords();
    const uint32_t at = piece(kSwordPieces + kGaugePieces);
    // 20 * 21 + 12 = 432 doesn't fit into 312, so the name is cut to that width and given two
    // lines of 40. At 15 per letter it is 312 exactly and stays on one line.
    expect_box(at, {4, 130, 312, 80}, "20 letters of 21");
    EXPECT_EQ(hud_item_text(at).size(), 20u);
    EXPECT_EQ(rd8(HudModel::gauge_item(15) + E::kOn), 0);
    EXPECT_EQ(coop_nm_hid, 1);
    EXPECT_EQ(coop_nm_saved, 1);
    coop_px_swords_post();
    set_switch("MK_COOP_PXNAMECW", "15");  // 300 wide: one line
    coop_px_swords();
    expect_box(at, {4, 130, 312, 40}, "20 letters of 15");
    coop_px_swords_post();
    advance_ms(2100);  // 2200 ms old
    coop_px_swords();
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces);
}

TEST_F(PxPanels, HisOwnNameTextIsShownAndTheGamesOtherNameKept) {
    set_players(3);
    name_due(1, 4);
    const uint32_t own = guest_text(6);
    in_slot(1, [own] { coop_pxname_b = own; });
    wr32(HudModel::gauge_item(15) + E::kText, guest_text(3));  // the game shows another name
    coop_px_swords();
    const uint32_t at = piece(kSwordPieces + kGaugePieces);
    // His own text replaces the shared one, and the width follows its 6 letters: 6 * 21 + 12 =
    // 138, so x = 316 - 138 = 178. The game's name is hidden only when it shows his text, which it
    // doesn't here.
    EXPECT_EQ(rd32(at + E::kText), own);
    expect_box(at, {178, 130, 138, 40}, "6 letters, moved to end at 316");
    EXPECT_EQ(rd8(HudModel::gauge_item(15) + E::kOn), 1);
    EXPECT_EQ(coop_nm_hid, 0);
}

TEST_F(PxPanels, WithoutElementFourTheBoxesSitAtTheTopOfTheirHalf) {
    set_players(4);
    wr8(HudModel::gauge_item(4) + E::kOn, 0);
    for (int slot : {1, 2}) {
        popup_due(slot, 5);
        name_due(slot, 5);
    }
    coop_px_swords();
    // Element 4 is gone, so a panel has 11 pieces. Player 4's word comes after player 3's 11
    // pieces, word and name and his own 11: 24.
    const uint32_t three = kSwordPieces + kGaugePieces - 1, four = 2 * three + 2;
    expect_box(piece(three), {4, 1, 117, 40}, "player 3's word");
    expect_box(piece(three + 1), {4, 40, 117, 40}, "player 3's name");
    expect_box(piece(four), {324, 1, 117, 40}, "player 4's word");
    expect_box(piece(four + 1), {324, 40, 117, 40}, "player 4's name");
}

// --- switches, dumps and lines -------------------------------------------------------

TEST_F(PxPanels, TheOldRingPlacementTakesItsSwitches) {
    set_players(4);
    set_switch("MK_PXRING_OLD", "1");
    const uint32_t three = kSwordPieces + 4, four = three + kGaugePieces + kSwordPieces;
    coop_px_swords();
    expect_box(piece(three), {277, 71, 26, 16}, "the defaults");
    expect_box(piece(four), {365, 71, 26, 16}, "player 4 about element 4");
    coop_px_swords_post();
    set_switch("MK_PXRING_W", "30");
    set_switch("MK_PXRING_H", "11");
    set_switch("MK_PXRING_DX", "5");
    set_switch("MK_PXRING_DY", "-7");
    coop_px_swords();
    // Against the defaults both rings move 7 to the right and 4 up, player 4's too: the offsets
    // are not mirrored for him.
    expect_box(piece(three), {284, 67, 30, 11}, "switched");
    expect_box(piece(four), {372, 67, 30, 11}, "player 4 switched");
}

TEST_F(PxPanels, TheRatingWordsPlaceAndFontSwitches) {
    set_players(3);
    popup_due(1, 5);
    wr32(HudModel::gauge_item(14) + E::kFont, 6);
    struct Case {
        const char* what;
        const char *xy, *small, *font;
        Box box;
        int32_t font_is;
    } cases[] = {
        {"the game's font", nullptr, nullptr, nullptr, {199, 91, 117, 40}, 6},
        {"the ammo count's font", nullptr, "1", nullptr, {199, 91, 117, 40}, 3},
        {"a font of its own", nullptr, "1", "9", {199, 91, 117, 40}, 9},
        {"placed by hand", "10,20", nullptr, nullptr, {10, 20, 200, 40}, 6},
        {"placed by hand, all three", "-5,7,90", nullptr, nullptr, {-5, 7, 90, 40}, 6},
        {"placed by hand, nothing read", "x", nullptr, nullptr, {300, 240, 200, 40}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_COOP_PXPOPXY", c.xy);
        set_switch("MK_COOP_PXPOPSMALL", c.small);
        set_switch("MK_COOP_PXPOPFONT", c.font);
        // coop_px_swords_post gives back the list but not the game's hidden word, so each round
        // clears the mark and switches the word on by hand.
        coop_pop_hid = 0;
        wr8(HudModel::gauge_item(14) + E::kOn, 1);
        coop_px_swords();
        const uint32_t at = piece(kSwordPieces + kGaugePieces);
        expect_box(at, c.box, c.what);
        EXPECT_EQ(item_i32(at, E::kFont), c.font_is);
        coop_px_swords_post();
    }
    set_switch("MK_COOP_NOPXPOP", "1");
    coop_pop_hid = 0;
    wr8(HudModel::gauge_item(14) + E::kOn, 1);
    coop_px_swords();
    EXPECT_EQ(lent(), kSwordPieces + kGaugePieces);
}

TEST_F(PxPanels, FrameDumpsOfTheWordAndTheNameWithTheirLines) {
    set_players(3);
    set_switch("MK_COOP_PXPOPSHOT", "shot");
    set_switch("MK_COOP_PXPOPLOG", "1");
    popup_due(1, 5);
    name_due(1, 5);
    const uint32_t word_text = rd32(HudModel::gauge_item(14) + E::kText);
    char taken[300];
    {
        LogLines log;
        coop_px_swords();
        EXPECT_TRUE(log.has("[PXPOP] P3 popup due (1000 ms left): word shown 1 (hid 0 saved 0) text " +
                            hex_word(word_text) + "\n"));
        EXPECT_TRUE(log.has("[PXPOP] P3's popup drawn: frame shot_p3_50000.bmp\n"));
        // The line is written before the name is added: the word is piece 12, the 13th so far.
        EXPECT_TRUE(log.has("[PXPOP] P3 word element (5 letters, slot 12 of 13): 0:"));
    }
    ASSERT_TRUE(present_dump_take(taken, sizeof taken));
    EXPECT_STREQ(taken, "shot_p3_50000.bmp");  // the name is up only 100 ms
    coop_px_swords_post();
    // The name is now 501 ms old and gets its own dump, while the word, still due, rests after its
    // first one. A single request is waiting, and it must be the name's.
    advance_ms(401);
    coop_px_swords();
    ASSERT_TRUE(present_dump_take(taken, sizeof taken));
    EXPECT_STREQ(taken, "shot_name_p3_50401.bmp");
    coop_px_swords_post();
    advance_ms(10);
    coop_px_swords();
    EXPECT_FALSE(present_dump_take(taken, sizeof taken));  // each rests 20 s
}

TEST_F(PxPanels, ElementRingAndMeterLinesKeepTheirBudgets) {
    set_players(4);
    {
        LogLines log;
        coop_px_swords();
        coop_px_swords_post();
        coop_px_swords();
        EXPECT_EQ(count_of(log.text(), "[PXEL] 26 on 1 x 60 y 90 w 40 h 16 text 0 col FFFFFF1A tex 00000000\n"), 1u);
        EXPECT_EQ(count_of(log.text(), "[PXRING]"), 0u);
        EXPECT_EQ(count_of(log.text(), "[PXMETER]"), 0u);
    }
    coop_px_swords_post();
    set_switch("MK_COOP_PXELLOG", "1");
    set_switch("MK_PXRINGLOG", "1");
    set_switch("MK_COOP_PXMETERLOG", "1");
    LogLines log;
    coop_px_swords();
    coop_px_swords_post();
    advance_ms(999);
    coop_px_swords();
    const std::string& text = log.text();
    // With the switch on, two players in two frames give four lines; without it, the block above
    // got one line from the same four chances.
    EXPECT_EQ(count_of(text, "[PXEL] 20 "), 4u);  // each player, each frame
    EXPECT_EQ(count_of(text, "[PXRING]"), 1u);    // one every 1500 ms
    EXPECT_EQ(count_of(text,
                       "[PXRING] P3 ring el 0,0 0x0 (P1's 90,400 10x40) | el0 30,400 10x40 | el1 42,400 10x40 | el2 "
                       "54,400 10x40 | el3 66,400 10x40 | el4 78,400 10x40\n"),
              1u);
    // Each player gets his own meter line, but no second one 999 ms later. The ring line's budget
    // is shared, so player 3 uses it up. His ring reads as zeros because this case plants no copy
    // of it.
    EXPECT_EQ(count_of(text, "[PXMETER] P3 ring 0.000 at 0,0 0x0 on 1 (P1's 0.000 at 90,400 10x40)\n"), 1u);
    EXPECT_EQ(count_of(text, "[PXMETER] P4 ring 0.000 at 0,0 0x0 on 1 (P1's 0.000 at 90,400 10x40)\n"), 1u);
}

}  // namespace VAVODO_TEST_FILE
