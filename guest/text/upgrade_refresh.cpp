// The shop's detail refresh, run every frame: tab pictures, button
// highlights, the lists' focus, the selected upgrade's picture or
// demonstration row and description, and the points with their count-down.
//
// The routine dispatches on the hero through jump tables whose targets are
// entries of this body: they set the hero slot and run on. State live at
// the labels: ebp the shop, ebx the hero id, edi the selected item, esi the
// hero slot at 0x6E9EE and the selected record from there on, eax the slot
// at 0x6EA9B and 0x6EC57, ecx the rectangle number at 0x6ECF2; the saved
// ebx, ebp, esi and edi above the return address.
#include "guest/text/string_tables.h"
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;
using R = UpgradeRecord;
using E = MenuElement;
using Col = ShopColours;

constexpr HeroTable kTabTable{0x0006EF20, 0x0006E852, 0x0006E859, 0x0006E860, 0x0006E867};
// Each is indexed by hero id - 1 and holds addresses of labels in body_0006E830. The targets only
// load a slot number and fall into the shared code after them.
constexpr uint32_t kDetailTable = 0x0006EF30, kRowTable = 0x0006EF40, kPictureTable = 0x0006EF50;
constexpr uint32_t kPointsFormat = 0x0017B4CC;
constexpr uint32_t kPointsSuffix = 5;
constexpr uint32_t kPointsUnits = 64;
constexpr uint32_t kPointsCopyUnits = 128;
constexpr int32_t kCountDownStep = 100;

// Inclusive range of picture numbers that have a pick byte. Any other picture uses rectangle -1.
constexpr uint32_t kPicturesFirst = 16, kPicturesLast = 36;
constexpr uint32_t kRectangleWords = 6;

void set_picture(uint32_t n, uint32_t value) { wr32(element(n) + E::kPicture, value); }
void set_colour(uint32_t n, uint32_t value) { wr32(element(n) + E::kColour, value); }
void set_shown(uint32_t n, uint8_t value) { wr8(element(n) + E::kShown, value); }
void set_text(uint32_t n, uint32_t id, uint32_t ra) { wr32(element(n) + E::kTextPointer, game_text(id, ra)); }

bool from_play(uint32_t self) { return rd32(self + U::kFromPlay) != 0; }

// The row pictures used (a row has eight).
uint32_t row_pictures() {
    const uint32_t count = rd32(ShopDemo::kRowPictures);
    // The count is guest data, so it is capped at the row size: 12 becomes 8. The comparison is
    // unsigned, so a negative value is capped too.
    return count < ShopDemo::kPerSet ? count : ShopDemo::kPerSet;
}

void clear_row_pictures() {
    for (uint32_t k = 0; k < row_pictures(); k++) set_picture(ShopDemo::kFirstElement + k, 0);
}

void room_shows_hero(int32_t h, uint32_t shown, uint32_t ra) {
    g_ecx = ShopWorld::kRoom;
    vavodo_call_args(sub_000CA430, ra, {static_cast<uint32_t>(h - 1), shown});
}

// The record of the selected item for hero slot s.
uint32_t selected_record(uint32_t self, uint32_t slot, uint32_t item) {
    // Every hero slot owns five consecutive tabs, so slot 2 starts at 10, and tab 3 of that hero
    // is the thirteenth counted from 0.
    return R::at(5 * static_cast<int32_t>(slot), static_cast<int32_t>(rd32(self + U::kTab)), static_cast<int32_t>(item));
}

// Neither owned nor available.
bool blocked(uint32_t self, uint32_t rec, int32_t h, uint32_t item, uint32_t ra) {
    // Ownership is asked first because an owned upgrade is never blocked, whatever its
    // prerequisites. sub_0006E350 finds its record through the shop's current tab, so rec has to
    // belong to that tab and to item.
    if (owns(static_cast<int32_t>(rd32(rec + R::kId)), h, ra)) return false;
    g_ecx = self;
    vavodo_call_args(sub_0006E350, ra + 1, {item});
    // Only al carries the answer; the upper bytes of eax are masked off.
    return (g_eax & 0xFF) == 0;
}

// Steps 1 to 4: tab pictures, the locked next tab of the intro, buttons, lists.
void tabs_buttons_lists(uint32_t self, int32_t h) {
    for (int32_t t = 0; t < U::kTabs; t++) {
        const int32_t slot = hero_slot(kTabTable, h, 0x0006E831);
        const uint32_t level = static_cast<uint32_t>(hero_level(h, 0x0006E832));
        // The first item's minimum level stands for the whole tab. The comparison is unsigned, as
        // in sub_0006E350.
        const uint32_t min = rd32(R::at(5 * slot + t, 0, 0) + R::kMinLevel);
        // Elements run downwards while tabs run upwards. Tab 2 is element 7: at level 2 with a
        // minimum of 3 it shows picture 49, and from level 3 on picture 3.
        set_picture(9 - static_cast<uint32_t>(t), picture(static_cast<uint32_t>(level < min ? 47 + t : 1 + t)));
    }
    const uint32_t tab = rd32(self + U::kTab);
    const double reveal = static_cast<double>(rdf(ShopConstants::kFirstFraction)) * rdf(ShopConstants::kIntroLength);
    // Until the intro timer falls to this threshold, kTab is still one below the new tab, which
    // the loop has already drawn as open. With kTab 1, element 7 is set back to locked picture 49.
    // Must stay after the loop. sub_0006F440 advances the tab at the same threshold.
    if (reveal < rdf(self + U::kIntroTimer)) set_picture(8 - tab, picture(48 + tab));

    const bool list_focus = rd8(self + U::kListFocus) != 0, f = from_play(self);
    const int32_t button = static_cast<int32_t>(rd32(self + U::kButtonFocus));
    // Button 1 highlights element 13 and button 2 element 14. While the lists have the focus
    // neither is lit, whatever button number is still stored. Elements 11 and 13 are skipped on a
    // play visit to keep what sub_0006DF90 gave them.
    if (!list_focus && button == 1) {
        set_picture(12, picture(39));
        set_colour(14, Col::kCaption);
        if (!f) set_colour(13, Col::kHighlight), set_picture(11, picture(38));
    } else if (!list_focus && button == 2) {
        set_picture(12, picture(40));
        set_colour(14, Col::kHighlight);
        if (!f) set_colour(13, Col::kCaption), set_picture(11, picture(37));
    } else if (list_focus || button == 0) {
        set_colour(14, Col::kCaption);
        set_picture(12, picture(39));
        if (!f) set_colour(13, Col::kCaption), set_picture(11, picture(37));
    }
    const uint32_t lists[] = {self + U::kListA, self + U::kListB};
    for (uint32_t list : lists) {
        g_ecx = list;
        vavodo_call_args(sub_000D06D0, 0x0006E833, {list_focus ? 1u : 0u});
    }
}

// Step 7 and 8: the shown points count down to the real ones, then the text.
void points(uint32_t self, int32_t h) {
    const int32_t cur = static_cast<int32_t>(rd32(self + U::kShownPoints));
    const int32_t pts = upgrade_points(h, 0x0006E834);
    // One step per frame, never below the real value: shown 500 with 250 left goes 400, 300, then
    // 200 is raised to 250.
    if (pts < cur) {
        const int32_t next = cur - kCountDownStep;
        wr32(self + U::kShownPoints, static_cast<uint32_t>(next));
        const int32_t again = upgrade_points(h, 0x0006E835);
        if (next < again) wr32(self + U::kShownPoints, static_cast<uint32_t>(again));
    } else {
        const uint32_t handle = rd32(self + U::kPurchaseSound);
        // With no counting left to do, the purchase sound is queried by its handle, and
        // sub_000C36E0 is called on it only when the answer in al is nonzero.
        vavodo_call_cdecl(sub_000C36F0, 0x0006E836, {handle});
        if ((g_eax & 0xFF) != 0) vavodo_call_cdecl(sub_000C36E0, 0x0006E837, {handle});
    }
    // The number format is image data: formatted bounded, cut at the buffer.
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(2 * kPointsUnits, 4);
    vavodo_call_cdecl(sub_001014A0, 0x0006E838,
                      {buffer, kPointsUnits - 1, kPointsFormat, rd32(self + U::kShownPoints)});
    // The formatter may use up to 63 units, so the last of the 64 is set to zero to end the text
    // even when the number fills the rest.
    wr16(buffer + 2 * (kPointsUnits - 1), 0);
    const uint32_t text = element(17) + E::kText;
    vavodo_call_cdecl(sub_000C90D0, 0x0006E839, {text, buffer, kPointsCopyUnits});
    const uint32_t suffix = game_text(kPointsSuffix, 0x0006E83A);
    // Appends to the text just copied, so it has to come after the copy; the other way round the
    // copy would overwrite the suffix.
    vavodo_call_cdecl(sub_000C9150, 0x0006E83B, {text, suffix});
    vavodo_locals_release(mark);
}

// One value per place where the body can be entered. The numbered ones load a slot or rectangle
// number themselves; kDetail expects it in esi, kRow and kPicture in eax, and kRect in ecx.
enum Entry {
    kStart,
    kDetail1, kDetail2, kDetail3, kDetail0, kDetail,
    kRow1, kRow2, kRow3, kRow0, kRow,
    kPicture1, kPicture2, kPicture3, kPicture0, kPicture,
    kRect1, kRect2, kRect3, kRect4, kRect5, kRect6, kRect,
};

void body_0006E830(Entry at) {
    // Entering at a label skips the four pushes below, yet the end of the body still pops four
    // words. The caller must therefore already have them on the guest stack, with the live
    // registers set.
    switch (at) {
    case kStart: break;
    case kDetail1: goto detail_1;
    case kDetail2: goto detail_2;
    case kDetail3: goto detail_3;
    case kDetail0: goto detail_0;
    case kDetail: goto detail;
    case kRow1: goto row_1;
    case kRow2: goto row_2;
    case kRow3: goto row_3;
    case kRow0: goto row_0;
    case kRow: goto row;
    case kPicture1: goto picture_1;
    case kPicture2: goto picture_2;
    case kPicture3: goto picture_3;
    case kPicture0: goto picture_0;
    case kPicture: goto picture_state;
    case kRect1: goto rect_1;
    case kRect2: goto rect_2;
    case kRect3: goto rect_3;
    case kRect4: goto rect_4;
    case kRect5: goto rect_5;
    case kRect6: goto rect_6;
    case kRect: goto rect;
    }
    vavodo_push32(g_ebx);
    vavodo_push32(g_ebp);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    // The shop moves to ebp because ecx is reloaded for nearly every call.
    g_ebp = g_ecx;
    g_ebx = static_cast<uint32_t>(hero_id(0x0006E83C));
    tabs_buttons_lists(g_ebp, static_cast<int32_t>(g_ebx));

    if (rd8(g_ebp + U::kListFocus) == 0) {
        set_picture(1, 0);
        clear_row_pictures();
        set_text(ShopDemo::kTitleElement, 0, 0x0006E83D);
        set_text(18, 0, 0x0006E83E);
        if (!from_play(g_ebp))
            room_shows_hero(static_cast<int32_t>(g_ebx), 0, 0x0006E83F);
        else
            set_shown(19, 0), set_shown(20, 0);
        // Skips the description as well: no item has been looked up, so esi holds no record on
        // this path.
        goto points;
    }
    g_edi = static_cast<uint32_t>(selected(g_ebp + U::kListA, 0x0006E840));
    // A hero outside 1 to 4 is handled as slot 0. Id 0 wraps to 0xFFFFFFFF and is caught by the
    // same test.
    if (g_ebx - 1 > 3) goto detail_0;
    {
        // The braces matter: C++ forbids a goto past an initialised local into its scope, and the
        // entry switch jumps over this one.
        const uint32_t target = rd32(kDetailTable + 4 * (g_ebx - 1));
        switch (target) {
        case 0x0006E9D7: goto detail_1;
        case 0x0006E9DE: goto detail_2;
        case 0x0006E9E5: goto detail_3;
        case 0x0006E9EC: goto detail_0;
        // An unlisted target is jumped to with the registers as they stand, and the four pushed
        // words remain on the guest stack for it.
        default: vavodo_ijump(target); return;
        }
    }
detail_1:
    VAVODO_LABEL(0x0006E9D7);
    g_esi = 1;
    goto detail;
detail_2:
    VAVODO_LABEL(0x0006E9DE);
    g_esi = 2;
    goto detail;
detail_3:
    VAVODO_LABEL(0x0006E9E5);
    g_esi = 3;
    goto detail;
detail_0:
    VAVODO_LABEL(0x0006E9EC);
    g_esi = 0;
detail:
    VAVODO_LABEL(0x0006E9EE);
    // From here esi changes from the slot number to the record's address. Everything up to the
    // description relies on that.
    g_esi = selected_record(g_ebp, g_esi, g_edi);
    if (static_cast<int32_t>(rd32(g_esi + R::kDemo)) != -1) {
        // A demonstration: the hero shown and its row of pictures.
        if (!from_play(g_ebp))
            room_shows_hero(static_cast<int32_t>(g_ebx), 1, 0x0006E841);
        else
            set_shown(19, 1), set_shown(20, 1);
        if (g_ebx - 1 > 3) goto row_0;
        {
            const uint32_t target = rd32(kRowTable + 4 * (g_ebx - 1));
            switch (target) {
            case 0x0006EA84: goto row_1;
            case 0x0006EA8B: goto row_2;
            case 0x0006EA92: goto row_3;
            case 0x0006EA99: goto row_0;
            default: vavodo_ijump(target); return;
            }
        }
    }
    if (rd32(g_esi + R::kPicture) == 0) {
        // Neither demonstration nor picture: both displays and the title are emptied, but the
        // record still supplies its description.
        set_picture(1, 0);
        clear_row_pictures();
        set_text(ShopDemo::kTitleElement, 0, 0x0006E842);
        goto description;
    }
    // A picture upgrade: the hero hidden, the picture in its rectangle.
    if (!from_play(g_ebp))
        room_shows_hero(static_cast<int32_t>(g_ebx), 0, 0x0006E843);
    else
        set_shown(19, 0), set_shown(20, 0);
    set_picture(1, picture(rd32(g_esi + R::kPicture)));
    // The normal colour goes on first; picture_state replaces it only when the upgrade is blocked.
    set_colour(1, Col::kPicture);
    if (g_ebx - 1 > 3) goto picture_0;
    {
        const uint32_t target = rd32(kPictureTable + 4 * (g_ebx - 1));
        switch (target) {
        case 0x0006EC40: goto picture_1;
        case 0x0006EC47: goto picture_2;
        case 0x0006EC4E: goto picture_3;
        case 0x0006EC55: goto picture_0;
        default: vavodo_ijump(target); return;
        }
    }
row_1:
    VAVODO_LABEL(0x0006EA84);
    g_eax = 1;
    goto row;
row_2:
    VAVODO_LABEL(0x0006EA8B);
    g_eax = 2;
    goto row;
row_3:
    VAVODO_LABEL(0x0006EA92);
    g_eax = 3;
    goto row;
row_0:
    VAVODO_LABEL(0x0006EA99);
    g_eax = 0;
row:
    VAVODO_LABEL(0x0006EA9B);
    // Looked up again from the slot in eax, so esi holds a valid record even when the body is
    // entered at this label.
    g_esi = selected_record(g_ebp, g_eax, g_edi);
    {
        const uint32_t colour =
            blocked(g_ebp, g_esi, static_cast<int32_t>(g_ebx), g_edi, 0x0006E844) ? Col::kBlocked : Col::kPicture;
        const uint32_t row_words =
            ShopDemo::kRows + ShopDemo::kRowBytes * rd32(g_esi + R::kDemo);
        for (uint32_t k = 0; k < row_pictures(); k++) {
            // Word 0 of a row is the title's text id and the pictures follow, hence k + 1: the
            // first picture is at byte 4. A word of -1 marks an empty place and clears its
            // element, so nothing remains from a longer row.
            const uint32_t n = ShopDemo::kFirstElement + k, w = rd32(row_words + 4 * (k + 1));
            if (w == 0xFFFFFFFFu) {
                set_picture(n, 0);
            } else {
                set_picture(n, picture(w));
                set_colour(n, colour);
            }
            set_text(ShopDemo::kTitleElement, rd32(row_words), 0x0006E845);
        }
        set_colour(19, colour);
        set_colour(20, colour);
        // The row and the single picture exclude each other: this path empties element 1, and the
        // picture path clears the row.
        set_picture(1, 0);
    }
    goto description;
picture_1:
    VAVODO_LABEL(0x0006EC40);
    g_eax = 1;
    goto picture_state;
picture_2:
    VAVODO_LABEL(0x0006EC47);
    g_eax = 2;
    goto picture_state;
picture_3:
    VAVODO_LABEL(0x0006EC4E);
    g_eax = 3;
    goto picture_state;
picture_0:
    VAVODO_LABEL(0x0006EC55);
    g_eax = 0;
picture_state:
    VAVODO_LABEL(0x0006EC57);
    g_esi = selected_record(g_ebp, g_eax, g_edi);
    if (blocked(g_ebp, g_esi, static_cast<int32_t>(g_ebx), g_edi, 0x0006E846)) set_colour(1, Col::kBlocked);
    {
        const uint32_t p = rd32(g_esi + R::kPicture);
        // The test guards the pick byte lookup, since pictures outside 16 to 36 have no byte. They
        // go straight to the copy with rectangle -1.
        if (p < kPicturesFirst || p > kPicturesLast) {
            g_ecx = 0xFFFFFFFFu;
            goto rect;
        }
        // The byte for the picture selects a word of the pick table, and that word is the label to
        // run. Several pictures can share one rectangle this way.
        const uint32_t target = rd32(ShopRectangles::kPickTable + 4 * rd8(ShopRectangles::kPickBytes + p));
        switch (target) {
        case 0x0006ECCA: goto rect_1;
        case 0x0006ECD1: goto rect_2;
        case 0x0006ECD8: goto rect_3;
        case 0x0006ECDF: goto rect_4;
        case 0x0006ECE6: goto rect_5;
        case 0x0006ECED: goto rect_6;
        default: vavodo_ijump(target); return;
        }
    }
rect_1:
    VAVODO_LABEL(0x0006ECCA);
    g_ecx = 1;
    goto rect;
rect_2:
    VAVODO_LABEL(0x0006ECD1);
    g_ecx = 2;
    goto rect;
rect_3:
    VAVODO_LABEL(0x0006ECD8);
    g_ecx = 3;
    goto rect;
rect_4:
    VAVODO_LABEL(0x0006ECDF);
    g_ecx = 4;
    goto rect;
rect_5:
    VAVODO_LABEL(0x0006ECE6);
    g_ecx = 5;
    goto rect;
rect_6:
    VAVODO_LABEL(0x0006ECED);
    g_ecx = 6;
rect:
    VAVODO_LABEL(0x0006ECF2);
    // Copies position data as raw words without interpreting them. The cast to signed makes
    // 0xFFFFFFFF address record -1, the one for unlisted pictures.
    for (uint32_t w = 0; w < kRectangleWords; w++)
        wr32(element(1) + E::kPlacement + 4 * w,
             rd32(ShopRectangles::record(static_cast<int32_t>(g_ecx)) + 4 * w));
    clear_row_pictures();
    set_text(ShopDemo::kTitleElement, 0, 0x0006E847);
description:
    {
        // Reached from the row, picture and empty paths alike, each of which leaves the selected
        // record in esi.
        const uint32_t id = rd32(g_esi + R::kDescription);
        set_text(18, id, 0x0006E848);
    }
points:
    // The label and the function share a name without conflict, because labels have a namespace of
    // their own. Running this on every path keeps the count-down going after the focus leaves the
    // lists.
    points(g_ebp, static_cast<int32_t>(g_ebx));
    // Popped in the reverse order of the pushes, so the caller gets its own four registers back.
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebp = vavodo_pop32();
    g_ebx = vavodo_pop32();
    vavodo_ret();
}

}  // namespace

// The ordinary entrance, with the shop in ecx. The functions after it give each inner label a
// callable address, so a jump through a guest table can resume in the middle of the body.
void sub_0006E830_gen() { body_0006E830(kStart); }
void sub_0006E9D7() { body_0006E830(kDetail1); }
void sub_0006E9DE() { body_0006E830(kDetail2); }
void sub_0006E9E5() { body_0006E830(kDetail3); }
void sub_0006E9EC() { body_0006E830(kDetail0); }
// Expects the hero slot already in esi, where the four functions before it set it themselves.
void sub_0006E9EE() { body_0006E830(kDetail); }
void sub_0006EA84() { body_0006E830(kRow1); }
void sub_0006EA8B() { body_0006E830(kRow2); }
void sub_0006EA92() { body_0006E830(kRow3); }
void sub_0006EA99() { body_0006E830(kRow0); }
void sub_0006EA9B() { body_0006E830(kRow); }
void sub_0006EC40() { body_0006E830(kPicture1); }
void sub_0006EC47() { body_0006E830(kPicture2); }
void sub_0006EC4E() { body_0006E830(kPicture3); }
void sub_0006EC55() { body_0006E830(kPicture0); }
void sub_0006EC57() { body_0006E830(kPicture); }
void sub_0006ECCA() { body_0006E830(kRect1); }
void sub_0006ECD1() { body_0006E830(kRect2); }
void sub_0006ECD8() { body_0006E830(kRect3); }
void sub_0006ECDF() { body_0006E830(kRect4); }
void sub_0006ECE6() { body_0006E830(kRect5); }
void sub_0006ECED() { body_0006E830(kRect6); }
// Expects the rectangle number in ecx and the selected record in esi, which the description step
// still reads.
void sub_0006ECF2() { body_0006E830(kRect); }
