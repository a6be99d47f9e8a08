// Player 2's sword strip and teeth at the top right: the four pieces copied
// from player 1's strip and placed about x 659 by the mirror mode, the bar
// from his health or from his own strip, the grey of a downed player, and
// the teeth lent through a HUD slot of their own.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "coop_hud_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

// The colour words expected of the copied pieces: kBack, kFill and kEnd belong to strip items 7, 8
// and 16. kGrey is what the end piece and the teeth take instead while player 2 is down.
constexpr uint32_t kBack = 0xFF00048Bu, kFill = 0xFF00C747u, kEnd = 0xFFFFFFFFu, kGrey = 0xFF909090u;

// Fixture for player 2's strip and teeth. A test changes player 1's strip items in guest memory,
// or player 2's own strip in coop_sw_p2a, sets the mode and switches, runs the two passes and
// reads the results back from the four pieces and the lent list. Piece 0 is the main picture (item
// 0), piece 1 the back of the bar (item 7), piece 2 its fill (item 8) and piece 3 the end piece
// (item 16).
class P2StripTest : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        coop_el_block();
        // Full health, so that a test which sets no fraction of its own sees the computed fill at
        // its whole width of 171.
        coop_hud_p2_health = 1.0f;
    }
    static uint32_t piece(uint32_t p) { return coop_el(p); }
    static int32_t x_of(uint32_t at) { return item_i32(at, E::kX); }
    static int32_t w_of(uint32_t at) { return item_i32(at, E::kW); }
    // The casts keep the bit pattern, so negative widths and INT32_MIN can be planted as they are.
    static void set_xw(uint32_t at, int32_t x, int32_t w) {
        wr32(at + E::kX, static_cast<uint32_t>(x));
        wr32(at + E::kW, static_cast<uint32_t>(w));
    }
    // Item n of player 2's own strip, laid out like the game's.
    static uint32_t own_word(uint32_t n, uint32_t offset) {
        uint32_t v;
        // coop_sw_p2a is addressed by bytes, so the word is copied out rather than read through a
        // cast pointer, which could break alignment or aliasing rules. n is not checked and must
        // stay below kStripItems.
        std::memcpy(&v, coop_sw_p2a + HudModel::kItemBytes * n + offset, 4);
        return v;
    }
    static void set_own(uint32_t n, uint32_t offset, uint32_t v) {
        std::memcpy(coop_sw_p2a + HudModel::kItemBytes * n + offset, &v, 4);
    }
    static void set_own_on(uint32_t n, uint8_t on) { coop_sw_p2a[HudModel::kItemBytes * n + E::kOn] = on; }
    // Player 2's strip as the health-sword update leaves it: player 1's
    // items, his bars at their own widths and colours.
    static void plant_own_strip() {
        // The copy takes player 1's items as they stand at this moment, shown flags included. A
        // test that wants the two strips to differ changes player 1's items after this call.
        for (uint32_t n = 0; n < HudModel::kStripItems; n++)
            vavodo_copy_out(coop_sw_p2a + HudModel::kItemBytes * n, HudModel::strip_item(n), HudModel::kItemBytes);
        // The widths 120 and 60 and both colours differ from player 1's 171, kBack and kFill, so a
        // bar taken from the wrong strip shows up in the checks.
        set_own(7, E::kW, 120);
        set_own(7, E::kColour, 0xFF112233u);
        set_own(8, E::kW, 60);
        set_own(8, E::kColour, 0xFF445566u);
        // This flag makes the passes use his strip; with it at 0 the bar is computed from the
        // health fraction instead.
        coop_p2_sword_ok = 1;
    }
    // The picture word differs from item to item, which lets a test tell from a copied piece or
    // tooth which strip item it came from.
    static uint32_t picture_of(uint32_t n) { return kPicture + 0x40 * n; }
};

// Mode 0 adds 380 to x and leaves the widths positive: the main picture goes from 20 to 400, the
// bar from 80 to 460. Three teeth are shown in player 1's strip, yet none may be lent in this
// mode.
TEST_F(P2StripTest, ModeZeroMovesPlayerOnesStrip380RightWithoutMirrorOrTeeth) {
    coop_hud_mirror = 0;
    for (uint32_t n : {1u, 9u, 17u}) wr8(HudModel::strip_item(n) + E::kOn, 1);
    coop_hud_p2_strip();
    coop_hud_p2_teeth();
    EXPECT_EQ(x_of(piece(0)), 400);
    EXPECT_EQ(w_of(piece(0)), 256);
    EXPECT_EQ(x_of(piece(3)), 650);
    EXPECT_EQ(w_of(piece(3)), 24);
    EXPECT_EQ(x_of(piece(2)), 460);  // a full bar: not moved by its width
    EXPECT_EQ(w_of(piece(2)), 171);
    EXPECT_EQ(x_of(piece(1)), 460);
    for (uint32_t p = 0; p < 4; p++) {
        EXPECT_EQ(rd32(piece(p) + E::kPicture), picture_of(p == 0 ? 0 : p == 1 ? 7 : p == 2 ? 8 : 16)) << p;
        // The back, piece 1, is compared with item 8 and not with its own item 7, because it takes
        // the fill's height on the screen.
        EXPECT_EQ(item_i32(piece(p), E::kY), item_i32(HudModel::strip_item(p == 0 ? 0 : p == 3 ? 16 : 8), E::kY)) << p;
    }
    // A list of -1 means that the slot holds no list.
    EXPECT_EQ(coop_teeth_slot.list, -1);
    // The check starts at 2 because list 1 is already on in the fixture.
    for (int n = 2; n < HudModel::kLists; n++) EXPECT_FALSE(hud_list_on(n)) << n;
}

// With x 20 and width 100, mode 1 gives 659 - 20 = 639 and width -100, while the other mirror
// modes give 659 - (20 + 100) = 539, also with width -100. Placing by position gives 539 too but
// keeps the width positive, and applies to the main picture alone: the end piece still follows the
// mode.
TEST_F(P2StripTest, MirrorModesPlaceThePicturesAndTheEndPieceAbout659) {
    struct Case {
        int mode;
        bool by_position;  // MK_COOP_STRIPPLACE
        int32_t x0, w0, x3, w3;
    };
    const Case cases[] = {
        {1, false, 639, -100, 639, -100},  // drawn from 539 to 639
        {2, false, 539, -100, 539, -100},
        {3, false, 539, -100, 539, -100},  // every mode but 0 and 1 places as 2 does
        {-1, false, 539, -100, 539, -100},
        {1, true, 539, 100, 639, -100},    // the main picture by position only
        {2, true, 539, 100, 539, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.by_position);
        // The value "0" turns the switch on just as an empty one does elsewhere; nullptr leaves it
        // unset.
        set_switch("MK_COOP_STRIPPLACE", c.by_position ? "0" : nullptr);
        set_xw(HudModel::strip_item(0), 20, 100);
        set_xw(HudModel::strip_item(16), 20, 100);
        coop_hud_mirror = c.mode;
        coop_hud_p2_strip();
        EXPECT_EQ(x_of(piece(0)), c.x0);
        EXPECT_EQ(w_of(piece(0)), c.w0);
        EXPECT_EQ(x_of(piece(3)), c.x3);
        EXPECT_EQ(w_of(piece(3)), c.w3);
        // The bar by position, over the full 171: 659 - (80 + 171).
        EXPECT_EQ(x_of(piece(2)), 408);
        EXPECT_EQ(w_of(piece(2)), 171);
        for (uint32_t p = 0; p < 4; p++) EXPECT_EQ(rd8(piece(p) + E::kOn), 1) << p;
    }
}

// Positions are computed modulo 2^32, so the expected values are written in unsigned arithmetic,
// where wrapping is defined; the same sums on int32_t would be undefined behaviour. Negating a
// width of INT32_MIN gives INT32_MIN again.
TEST_F(P2StripTest, ExtremeWordsWrapAsTheGamesOwnArithmetic) {
    set_xw(HudModel::strip_item(0), INT32_MIN, INT32_MIN);
    set_xw(HudModel::strip_item(16), INT32_MAX, 1);
    set_xw(HudModel::strip_item(8), INT32_MAX, 171);
    wr8(HudModel::strip_item(3) + E::kOn, 1);
    set_xw(HudModel::strip_item(3), INT32_MIN, INT32_MIN);
    coop_hud_mirror = 2;
    coop_hud_p2_strip();
    coop_hud_p2_teeth();
    EXPECT_EQ(x_of(piece(0)), 659);  // 659 - (x + w) wraps to 659
    EXPECT_EQ(w_of(piece(0)), INT32_MIN);
    EXPECT_EQ(x_of(piece(3)), static_cast<int32_t>(659u - 0x7FFFFFFFu - 1u));
    EXPECT_EQ(x_of(piece(2)), static_cast<int32_t>(659u - (0x7FFFFFFFu + 171u)));
    ASSERT_GE(coop_teeth_slot.list, 0);
    // The tooth is placed by 659 - x even in mode 2. Had its width been added first, x + w would
    // wrap to 0 and the result would be 659, as for the main picture above.
    EXPECT_EQ(x_of(hud_item(hud_list_table(coop_teeth_slot.list), 0)), static_cast<int32_t>(659u + 0x80000000u));
    EXPECT_EQ(w_of(hud_item(hud_list_table(coop_teeth_slot.list), 0)), INT32_MIN);
    // The health share stays within the bar, whatever the fraction holds.
    coop_hud_p2_health = 7.5f;
    coop_hud_p2_strip();
    EXPECT_EQ(w_of(piece(2)), 171);
    coop_hud_p2_health = -2.0f;
    coop_hud_p2_strip();
    EXPECT_EQ(w_of(piece(2)), 0);
}

TEST_F(P2StripTest, ThePiecesAreShownInTheirColoursAndTheTestSwitchMovesThePicture) {
    wr8(HudModel::strip_item(16) + E::kOn, 0);  // shown even when the game hides its piece
    wr8(HudModel::strip_item(0) + E::kOn, 0);
    coop_hud_p2_strip();
    EXPECT_EQ(rd32(piece(0) + E::kColour), rd32(HudModel::strip_item(0) + E::kColour));
    EXPECT_EQ(rd32(piece(1) + E::kColour), kBack);
    EXPECT_EQ(rd32(piece(2) + E::kColour), kFill);
    EXPECT_EQ(rd32(piece(3) + E::kColour), kEnd);
    for (uint32_t p = 0; p < 4; p++) EXPECT_EQ(rd8(piece(p) + E::kOn), 1) << p;
    EXPECT_EQ(item_i32(piece(0), E::kY), 20);

    // With this switch the main picture stands at 21, 120 with its width unmirrored, whatever the
    // mode; mode 0 would otherwise give 400 and mode 1 a negative width.
    set_switch("MK_COOP_STRIPTEST", "");
    for (int mode : {0, 1}) {
        coop_hud_mirror = mode;
        coop_hud_p2_strip();
        EXPECT_EQ(x_of(piece(0)), 21) << mode;
        EXPECT_EQ(item_i32(piece(0), E::kY), 120) << mode;
        EXPECT_EQ(w_of(piece(0)), 256) << mode;
    }
}

// The fill's width is the health times 171, rounded to the nearest whole number. In the mirror
// modes x moves right by what the width loses, so at 0.5 the fill is 86 wide and starts at 493,
// ending at 579 as a full bar does.
TEST_F(P2StripTest, TheComputedBarShrinksTowardsTheScreenEdge) {
    // The back takes the fill's place and height, whatever its own.
    set_xw(HudModel::strip_item(7), 70, 150);
    wr32(HudModel::strip_item(8) + E::kY, 46);
    wr32(HudModel::strip_item(8) + E::kH, 6);
    struct Case {
        int mode;
        float health;
        int32_t width, x;  // of the fill; 0 width: hidden
    };
    const Case cases[] = {
        {1, 0.5f, 86, 408 + 171 - 86},  // trunc(85.5 + 0.5): the right edge stays at 408 + 171
        {2, 0.5f, 86, 408 + 171 - 86},
        {1, 1.0f, 171, 408},
        {1, 0.003f, 1, 408 + 170},      // 1.013: the last health that shows
        {1, 0.002f, 0, 408 + 171},      // 0.842: hidden
        {1, 0.0f, 0, 408 + 171},
        {0, 0.5f, 86, 460},             // not mirrored: the bar shrinks to the left
        {0, 0.0f, 0, 460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.health);
        coop_hud_mirror = c.mode;
        coop_hud_p2_health = c.health;
        coop_hud_p2_strip();
        EXPECT_EQ(w_of(piece(2)), c.width);
        EXPECT_EQ(x_of(piece(2)), c.x);
        EXPECT_EQ(rd8(piece(2) + E::kOn), c.width > 0 ? 1 : 0);
        // The back keeps its full width and stays shown at any health, so an empty bar still has
        // its frame: 659 - (80 + 171) = 408 mirrored, 80 + 380 = 460 in mode 0.
        const int32_t start = c.mode ? 408 : 460;
        EXPECT_EQ(x_of(piece(1)), start);
        EXPECT_EQ(w_of(piece(1)), 171);
        EXPECT_EQ(item_i32(piece(1), E::kY), 46);
        EXPECT_EQ(item_i32(piece(1), E::kH), 6);
        EXPECT_EQ(rd8(piece(1) + E::kOn), 1);
    }
}

TEST_F(P2StripTest, APlayerDownHasNoBarAndAGreyEndPieceAndGreyTeeth) {
    coop_hud_mirror = 1;
    coop_down[1] = 1;
    coop_hud_p2_health = 0.0f;  // the pass's fraction of a downed player
    for (uint32_t n : {2u, 9u, 13u}) wr8(HudModel::strip_item(n) + E::kOn, 1);
    coop_hud_p2_strip();
    coop_hud_p2_teeth();
    EXPECT_EQ(rd8(piece(2) + E::kOn), 0);
    EXPECT_EQ(rd32(piece(3) + E::kColour), kGrey);
    EXPECT_EQ(rd32(piece(1) + E::kColour), kBack);
    ASSERT_GE(coop_teeth_slot.list, 0);
    ASSERT_EQ(hud_list_count(coop_teeth_slot.list), 3u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd32(hud_item(hud_list_table(coop_teeth_slot.list), i) + E::kColour), kGrey);

    // The health fraction is still 0 here, so the colours coming back shows that the grey depends
    // on coop_down and not on an empty bar.
    coop_down[1] = 0;  // up again: the colours are the game's
    // The list is given back before the next teeth pass, so that the pass lends and fills one
    // afresh.
    hud_give_back(coop_teeth_slot);
    coop_hud_p2_strip();
    coop_hud_p2_teeth();
    EXPECT_EQ(rd32(piece(3) + E::kColour), kEnd);
    ASSERT_GE(coop_teeth_slot.list, 0);
    EXPECT_EQ(rd32(hud_item(hud_list_table(coop_teeth_slot.list), 0) + E::kColour), 0xFFFFFF02u);
}

// His own bars keep the widths 120 and 60 at any health, since the fraction no longer scales them.
// Mirrored, both end at 659 - 80 = 579, so their starts differ: 459 for the back and 519 for the
// fill. At zero health or when he is down the back is hidden along with the fill, unlike the
// computed bar, whose back stays.
TEST_F(P2StripTest, HisOwnBarComesFromHisStripAtItsOwnWidths) {
    plant_own_strip();
    struct Case {
        int mode;
        float health;
        int down;
        const char* old_bar;  // MK_COOP_OLDBAR
        int32_t back_x, fill_x;
        uint8_t shown;
        bool own;
    };
    const Case cases[] = {
        {1, 0.5f, 0, nullptr, 659 - 80 - 120, 659 - 80 - 60, 1, true},
        {2, 0.5f, 0, nullptr, 659 - 80 - 120, 659 - 80 - 60, 1, true},
        {0, 0.5f, 0, nullptr, 460, 460, 1, true},
        {1, 0.0f, 0, nullptr, 659 - 80 - 120, 659 - 80 - 60, 0, true},
        {1, 0.5f, 1, nullptr, 659 - 80 - 120, 659 - 80 - 60, 0, true},
        {1, 0.5f, 0, "", 408, 408 + 171 - 86, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.health << " " << c.down << " " << (c.old_bar != nullptr));
        set_switch("MK_COOP_OLDBAR", c.old_bar);
        coop_hud_mirror = c.mode;
        coop_hud_p2_health = c.health;
        coop_down[1] = c.down;
        coop_hud_p2_strip();
        EXPECT_EQ(x_of(piece(1)), c.back_x);
        EXPECT_EQ(x_of(piece(2)), c.fill_x);
        EXPECT_EQ(w_of(piece(1)), c.own ? 120 : 171);
        EXPECT_EQ(w_of(piece(2)), c.own ? 60 : 86);
        EXPECT_EQ(rd32(piece(1) + E::kColour), c.own ? 0xFF112233u : kBack);
        EXPECT_EQ(rd32(piece(2) + E::kColour), c.own ? 0xFF445566u : kFill);
        EXPECT_EQ(rd8(piece(1) + E::kOn), c.shown);
        EXPECT_EQ(rd8(piece(2) + E::kOn), c.shown);
    }
    // Without his strip the bar is computed.
    set_switch("MK_COOP_OLDBAR", nullptr);
    coop_down[1] = 0;
    coop_hud_mirror = 1;
    coop_hud_p2_health = 0.5f;
    coop_p2_sword_ok = 0;
    coop_hud_p2_strip();
    EXPECT_EQ(w_of(piece(2)), 86);
    EXPECT_EQ(rd32(piece(2) + E::kColour), kFill);
}

// A tooth at x 90 and width 24 becomes x 569 and width -24. Item 9 is the exception: at 251 and
// width 28 it goes to 659 - 279 = 380 and keeps its positive width, so its picture is not flipped.
TEST_F(P2StripTest, TheShownTeethAreMirroredAndTheSilverExtensionPlacedByPosition) {
    coop_hud_mirror = 1;
    for (uint32_t n : {1u, 2u, 9u, 17u}) wr8(HudModel::strip_item(n) + E::kOn, 1);
    set_xw(HudModel::strip_item(9), 251, 28);
    // Items that are no teeth, all shown in the template, are never copied.
    coop_hud_p2_teeth();
    ASSERT_EQ(coop_teeth_slot.list, HudModel::kLastList);
    const uint32_t table = hud_list_table(coop_teeth_slot.list);
    ASSERT_EQ(hud_list_count(coop_teeth_slot.list), 4u);
    EXPECT_TRUE(hud_list_on(coop_teeth_slot.list));
    struct Want {
        uint32_t item;
        int32_t x, w;
    };
    const Want want[] = {{1, 659 - 90, -24}, {2, 659 - 117, -24}, {9, 659 - (251 + 28), 28}, {17, 659 - 90, -24}};
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const uint32_t tooth = hud_item(table, i);
        EXPECT_EQ(rd32(tooth + E::kPicture), picture_of(want[i].item));
        EXPECT_EQ(x_of(tooth), want[i].x);
        EXPECT_EQ(w_of(tooth), want[i].w);
        EXPECT_EQ(rd8(tooth + E::kOn), 1);
        EXPECT_EQ(rd32(tooth + E::kColour), rd32(HudModel::strip_item(want[i].item) + E::kColour));
    }
    hud_give_back(coop_teeth_slot);

    // Now the ordinary teeth are placed as item 9 is, by position with a positive width: 659 - (90
    // + 24) = 545. The table address from the first lending is used again, which relies on the
    // search finding the same list after the give-back.
    set_switch("MK_COOP_TEETHPLACE", "");
    coop_hud_p2_teeth();
    ASSERT_GE(coop_teeth_slot.list, 0);
    EXPECT_EQ(x_of(hud_item(table, 0)), 659 - (90 + 24));
    EXPECT_EQ(w_of(hud_item(table, 0)), 24);
    EXPECT_EQ(x_of(hud_item(table, 2)), 659 - (251 + 28));
}

TEST_F(P2StripTest, EveryToothShownFillsNineteenEntries) {
    coop_hud_mirror = 2;
    for (uint32_t n = 0; n < HudModel::kStripItems; n++) wr8(HudModel::strip_item(n) + E::kOn, 1);
    coop_hud_p2_teeth();
    ASSERT_GE(coop_teeth_slot.list, 0);
    ASSERT_EQ(hud_list_count(coop_teeth_slot.list), 19u);
    // Items 0, 7, 8 and 16 are left out, being the sources of the four pieces. The teeth are
    // packed in item order without gaps, so entry 6 holds item 9.
    const uint32_t items[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22};
    for (uint32_t i = 0; i < 19; i++)
        EXPECT_EQ(rd32(hud_item(hud_list_table(coop_teeth_slot.list), i) + E::kPicture), picture_of(items[i])) << i;
}

// A list is passed over when its flag is on or when another slot holds its number. In the fourth
// case 20, 19 and 18 are held and 17 is on, so the search ends at 16; with nothing free the slot
// stays at -1.
TEST_F(P2StripTest, TheTeethSlotIsTheFirstFreeListDownwardsApartFromTheOtherSlots) {
    coop_hud_mirror = 1;
    wr8(HudModel::strip_item(4) + E::kOn, 1);
    struct Case {
        int sw, tag, res;
        std::vector<int> on;
        int want;
    };
    const Case cases[] = {
        {-1, -1, -1, {}, 20},
        {20, -1, -1, {}, 19},  // the sword slot's list, even while its flag is clear
        {-1, 20, 19, {}, 18},
        {20, 19, 18, {17}, 16},
        {-1, -1, -1, {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}, -1},  // list 1 is on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        // This also clears the flag of the list lent in the case before, which is not given back.
        // List 1 is left on until the end of the test.
        for (int n = 2; n < HudModel::kLists; n++) hud_list_set_on(n, 0);
        for (int n : c.on) hud_list_set_on(n, 1);
        coop_sw_slot.list = c.sw;
        coop_tag_slot.list = c.tag;
        vs_res_slot.list = c.res;
        coop_teeth_slot = HudSlot{};
        coop_hud_p2_teeth();
        EXPECT_EQ(coop_teeth_slot.list, c.want);
        if (c.want >= 0) {
            EXPECT_EQ(hud_list_count(c.want), 1u);
        }
    }
    // List 1, the last of the search, when it is clear.
    hud_list_set_on(1, 0);
    coop_teeth_slot = HudSlot{};
    coop_hud_p2_teeth();
    EXPECT_EQ(coop_teeth_slot.list, 1);
    // The numbers in these slots were planted by hand, so they are cleared to leave no lists
    // claimed after the test.
    coop_sw_slot = coop_tag_slot = vs_res_slot = HudSlot{};
}

TEST_F(P2StripTest, NoToothShownOrTheSwitchLendsNothing) {
    coop_hud_mirror = 1;
    coop_hud_p2_teeth();  // the template's teeth are hidden
    EXPECT_EQ(coop_teeth_slot.list, -1);
    wr8(HudModel::strip_item(5) + E::kOn, 1);
    set_switch("MK_COOP_NOTEETH", "0");
    coop_hud_p2_teeth();
    EXPECT_EQ(coop_teeth_slot.list, -1);
    for (int n = 2; n < HudModel::kLists; n++) EXPECT_FALSE(hud_list_on(n)) << n;
}

TEST_F(P2StripTest, WithHisOwnStripTheTeethAreHisAndFollowItEveryFrame) {
    coop_hud_mirror = 1;
    plant_own_strip();
    // Set after the planting, so the flag is not in his copy; a third tooth in the list would mean
    // that player 1's strip had been read.
    wr8(HudModel::strip_item(1) + E::kOn, 1);  // player 1's: not taken
    set_own_on(3, 1);
    set_own_on(22, 1);
    coop_hud_p2_teeth();
    ASSERT_GE(coop_teeth_slot.list, 0);
    const uint32_t table = hud_list_table(coop_teeth_slot.list);
    ASSERT_EQ(hud_list_count(coop_teeth_slot.list), 2u);
    EXPECT_EQ(rd32(hud_item(table, 0) + E::kPicture), picture_of(3));
    EXPECT_EQ(rd32(hud_item(table, 1) + E::kPicture), picture_of(22));
    hud_give_back(coop_teeth_slot);

    // The next frame copies his strip afresh.
    set_own_on(22, 0);
    set_own(3, E::kX, 200);
    coop_hud_p2_teeth();
    ASSERT_GE(coop_teeth_slot.list, 0);
    ASSERT_EQ(hud_list_count(coop_teeth_slot.list), 1u);
    EXPECT_EQ(x_of(hud_item(table, 0)), 659 - 200);
    // Mirroring is done on the lent copy. His strip must keep its own x of 200, or a later frame
    // would mirror a position that was already mirrored.
    EXPECT_EQ(own_word(3, E::kX), 200u);
}

}  // namespace VAVODO_TEST_FILE
