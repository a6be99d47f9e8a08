// The results page: its 44 elements filled for the current hero and level,
// the hero's result values copied, and the experience gauge that follows
// the experience the game awards, announcing a level-up.
#include "guest/text/results_screen.h"
#include "guest/text/float_to_int.h"
#include "guest/text/string_tables.h"
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using S = ResultsScreen;
using E = ResultsElements;
using K = ResultsConstants;
using H = HeroProgress;
using M = MenuElement;

// Table of four code addresses for heroes 1 to 4; hero_picture compares its words and does not use
// them as pictures.
constexpr uint32_t kHeroPictureTable = 0x00071E54;
constexpr uint32_t kDialBase = 0x004290EC, kDialFactor = 0x00170580;
constexpr uint32_t kBar = 32, kLevelUpMark = 36;
// The bar grows upward: sub_00071820 sets its y to kBarBottom minus its height, so the lower edge
// stays at 212.
constexpr int32_t kBarStep = 5, kBarBottom = 212;
// From level 9 on no next level's threshold is asked for; the gauge then refills every 10000
// points.
constexpr int32_t kTopLevel = 9, kTopSpan = 10000;
constexpr uint32_t kLevelUpSound = 2735;

uint32_t el(uint32_t n) { return E::at(n); }
// The second argument is the address of a word holding the picture, not the picture itself; it is
// read at the time of the call.
void set_picture(uint32_t n, uint32_t word) { wr32(el(n) + M::kPicture, rd32(word)); }
void set_shown(uint32_t n, uint8_t v) { wr8(el(n) + M::kShown, v); }
void set_text(uint32_t n, uint32_t id, uint32_t ra) { wr32(el(n) + M::kTextPointer, game_text(id, ra)); }


int32_t hero_call(vavodo_fn fn, int32_t h, uint32_t ra) {
    vavodo_call_cdecl(fn, ra, {static_cast<uint32_t>(h)});
    return static_cast<int32_t>(g_eax);
}

// Span and experience of the current hero's level into the screen.
void level_experience(uint32_t self, uint32_t ra) {
    // The record comes back in eax, which the calls below overwrite, so it is kept in rec. The
    // function uses ra to ra + 3, so a caller continues at ra + 4: 0x00071781 here, then
    // 0x00071785.
    vavodo_call(sub_00098EE0, ra);
    const uint32_t rec = g_eax;
    const int32_t level = static_cast<int32_t>(rd32(rec + H::kLevel));
    // The float experience is converted to an integer before the integer addition is added.
    const int32_t total = guest_to_int(rdf(rec + H::kXp), ra + 1) + static_cast<int32_t>(rd32(rec + H::kXpAddition));
    if (level < kTopLevel) {
        g_ecx = rec;
        vavodo_call(sub_0009D6A0, ra + 2);
        const int32_t next = static_cast<int32_t>(g_eax);
        g_ecx = rec;
        vavodo_call(sub_0009D6D0, ra + 3);
        const int32_t start = static_cast<int32_t>(g_eax);
        // Both values count from the level's start: start 1000, next 3000 and total 1500 give span
        // 2000 and experience 500.
        wr32(self + S::kSpan, static_cast<uint32_t>(next - start));
        wr32(self + S::kXp, static_cast<uint32_t>(total - start));
    } else {
        wr32(self + S::kSpan, static_cast<uint32_t>(kTopSpan));
        // A total of 23400 shows as 3400 of 10000.
        wr32(self + S::kXp, static_cast<uint32_t>(total % kTopSpan));
    }
}

int32_t bar(int32_t x, int32_t span, uint32_t ra) {
    // The double first operand makes the product and the division floating point, so 1 of 3 gives
    // a third of the height, not an integer 0. Experience equal to the span gives the full height.
    return guest_to_int(static_cast<double>(rdf(K::kBarHeight)) * x / span, ra);
}

// e0's picture: the level's own on level 1, else the hero's through the
// image's table; other heroes keep it.
void hero_picture(int32_t level, int32_t h, uint32_t ra) {
    if (level == 1) {
        set_picture(0, 0x004AB58C);
        return;
    }
    // The unsigned compare rejects both ends at once: hero 0 wraps to 0xFFFFFFFF, and 5 gives 4,
    // so only 1 to 4 pass.
    if (static_cast<uint32_t>(h - 1) > 3) return;
    const uint32_t target = rd32(kHeroPictureTable + 4 * static_cast<uint32_t>(h - 1));
    // The four known addresses are handled here by setting their picture; a table word with
    // another value is called as a routine instead.
    switch (target) {
    case 0x0007199E: set_picture(0, 0x004AB580); break;
    case 0x000719A6: set_picture(0, 0x004AB584); break;
    case 0x000719B4: set_picture(0, 0x004AB588); break;
    case 0x000719C0: set_picture(0, 0x004AB58C); break;
    default: vavodo_icall(target, ra); break;
    }
}

}  // namespace

// ecx screen: the page for the current hero and level and the hero's
// result values; eax what the heroes' update answers.
void sub_00071970() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000D1BF0, 0x00071971);
    const int32_t level = static_cast<int32_t>(g_eax);
    const int32_t h = hero_id(0x00071972);
    hero_picture(level, h, 0x00071973);
    // The answer selects a 4-byte picture word: index 1 reads 0x004AB594.
    const uint32_t index = static_cast<uint32_t>(hero_call(sub_000D2610, h, 0x00071974));
    set_picture(7, K::kLevelPictures + 4 * index);
    // Elements 7 and 9 are hidden on level 1 and for hero 4, although their pictures are still
    // set.
    const uint8_t shown = level == 1 || h == 4 ? 0 : 1;
    set_shown(7, shown);
    set_shown(9, shown);
    set_picture(1, 0x004AB5F0);
    set_picture(2, 0x004AB5F8);
    set_text(3, 6, 0x00071975);
    set_text(4, 7, 0x00071976);
    wr32(el(3) + M::kColour, ShopColours::kCaption);
    wr32(el(4) + M::kColour, ShopColours::kCaption);
    set_picture(5, 0x004AB5D4);
    set_picture(8, 0x004AB624);
    set_picture(9, 0x004AB628);
    set_text(6, 2, 0x00071977);

    vavodo_call(sub_00098EE0, 0x00071978);
    const uint32_t number = rd32(g_eax + H::kShownNumber);
    const uint32_t mark = g_esp;
    // The buffer lives on the guest stack and is valid only until mark is restored below.
    const uint32_t buffer = vavodo_locals(256, 4);
    vavodo_call_cdecl(sub_000C91A0, 0x00071979, {buffer, number});
    vavodo_call_cdecl(sub_000C90D0, 0x0007197A, {el(10) + M::kText, buffer, 128});
    // game_text runs while the argument list is built, before the call itself, hence its lower
    // return tag.
    vavodo_call_cdecl(sub_000C9150, 0x0007197C, {el(10) + M::kText, game_text(5, 0x0007197B)});
    vavodo_locals_release(mark);

    const uint32_t rows[8] = {0x004AB5B8, 0x004AB5BC, 0x004AB5C0, 0x004AB5C4,
                              0x004AB614, 0x004AB618, 0x004AB61C, 0x004AB620};
    for (uint32_t k = 0; k < 8; k++) set_picture(19 + k, rows[k]);
    for (uint32_t n = 11; n <= 30; n++) set_shown(n, 0);
    // Elements 11 + r and 15 + r form a pair, and the second starts one picture ahead: 11 has A
    // and 15 has B, 13 has C and 17 has A. The cross-fade of the two thus moves along the cycle.
    const uint32_t cycle[8] = {K::kCycleA, K::kCycleB, K::kCycleC, K::kCycleA,
                               K::kCycleB, K::kCycleC, K::kCycleA, K::kCycleB};
    for (uint32_t k = 0; k < 8; k++) set_picture(11 + k, cycle[k]);
    wrf(el(37) + E::kDialAngle, vavodo_f32(static_cast<double>(rdf(kDialBase)) * rdf(kDialFactor)));
    wrf(el(37) + E::kDialValue, 0.0f);
    set_picture(37, 0x004AB608);
    const int32_t row_height = static_cast<int32_t>(rd32(el(11) + 0x14));
    for (uint32_t r = 0; r < 4; r++) {
        // The row's bottom edge, with element 11's height used for all four rows: y 100 and height
        // 30 give 130.
        const uint32_t edge = static_cast<uint32_t>(static_cast<int32_t>(rd32(el(11 + r) + M::kY)) + row_height);
        for (uint32_t n : {11 + r, 15 + r}) {
            wr32(el(n) + E::kClipLeft, 0);
            wr32(el(n) + E::kClipRight, 639);
            // Top and bottom are equal, so the clip starts with no height at the row's bottom
            // edge. Both elements of a pair get the same edge.
            wr32(el(n) + E::kClipTop, edge);
            wr32(el(n) + E::kClipBottom, edge);
        }
    }
    set_picture(31, 0x004AB610);
    set_picture(32, 0x004AB5E0);
    set_picture(33, 0x004AB5E0);
    set_picture(34, 0x004AB5DC);
    set_picture(35, 0x004AB604);
    set_picture(36, 0x004AB5E8);
    set_picture(38, 0x004AB600);
    set_picture(39, 0x004AB60C);
    // The level-up mark 36 stays hidden until sub_00071E70 finds the level-up byte set.
    for (uint32_t n : {36u, 38u, 39u}) set_shown(n, 0);
    set_text(40, 401, 0x0007197D);
    set_text(41, 403, 0x0007197E);
    for (uint32_t n = 40; n <= 43; n++) set_shown(n, 0);

    hero_call(sub_000D2630, h, 0x0007197F);
    for (uint32_t off = 0x3E4; off <= 0x3F0; off += 4) wr32(self + off, 0);
    // Starting from 0 means that negative values never count: 3, 12, 7 and 0 give 12, four
    // negatives give 0.
    int32_t largest = 0;
    for (uint32_t i = 0; i < 4; i++) {
        vavodo_call_cdecl(sub_000D26D0, 0x00071980, {static_cast<uint32_t>(h), i});
        wr32(self + 0x3F4 + 4 * i, g_eax);
        if (static_cast<int32_t>(g_eax) > largest) largest = static_cast<int32_t>(g_eax);
    }
    wr32(self + 0x3CC, static_cast<uint32_t>(hero_call(sub_000D27C0, h, 0x00071981)));
    wr32(self + S::kLargest, static_cast<uint32_t>(largest));
    wr32(self + 0x3D0, 0);
    wr32(self + 0x3D4, static_cast<uint32_t>(hero_call(sub_000D2720, h, 0x00071982)));
    wr32(self + 0x3D8, static_cast<uint32_t>(hero_call(sub_000D2740, h, 0x00071983)));
    wr32(self + 0x3DC, static_cast<uint32_t>(upgrade_points(h, 0x00071984)));
    // Must stay the last call, because its eax is this routine's answer.
    vavodo_call(sub_000D27A0, 0x00071985);
    vavodo_ret();
}

// ecx screen: span and experience, and the bar at once.
void sub_00071780() {
    const uint32_t self = g_ecx;
    level_experience(self, 0x00071781);
    const int32_t height = bar(static_cast<int32_t>(rd32(self + S::kXp)), static_cast<int32_t>(rd32(self + S::kSpan)),
                               0x00071785);
    // Sets the height without stepping; y is written by sub_00071820 together with the height.
    wr32(el(kBar) + 0x14, static_cast<uint32_t>(height));
    vavodo_ret();
}

// ecx screen: the bar moved one step of at most 5 pixels toward the
// experience; a span of 0 or less or a negative experience freezes it.
void sub_00071820() {
    const uint32_t self = g_ecx, e = el(kBar);
    const int32_t span = static_cast<int32_t>(rd32(self + S::kSpan));
    // p is the experience before this frame's refresh and c the one after it, as sub_00071E70
    // prepares them.
    const int32_t p = static_cast<int32_t>(rd32(self + S::kShownXp)), c = static_cast<int32_t>(rd32(self + S::kXp));
    // This test also keeps a zero span out of the divisions in bar.
    if (span <= 0 || c < 0) {
        vavodo_ret();
        return;
    }
    const int32_t target = bar(c, span, 0x00071821);
    int32_t height;
    if (p > c) {
        // Experience fell, as when a new level starts counting: if p stands for 80 pixels and c
        // for 30, the height becomes 75. The larger of the two stops it from passing the target.
        const int32_t from = bar(p, span, 0x00071822) - kBarStep;
        height = from > target ? from : target;
    } else if (p < c) {
        // Experience rose: from 10 toward 50 pixels the height becomes 15, and a target of 12
        // would give 12.
        const int32_t from = bar(p, span, 0x00071822) + kBarStep;
        height = from < target ? from : target;
    } else {
        // Experience is unchanged, so the step starts from the drawn height and finishes a move
        // begun in an earlier frame: 47 toward 50 lands on 50, not 52.
        const int32_t now = static_cast<int32_t>(rd32(e + 0x14));
        if (now < target)
            height = now + kBarStep < target ? now + kBarStep : target;
        else if (now > target)
            height = now - kBarStep > target ? now - kBarStep : target;
        else
            height = now;
    }
    wr32(e + 0x14, static_cast<uint32_t>(height));
    // y must change with the height to hold the lower edge: height 50 gives y 162.
    wr32(e + M::kY, static_cast<uint32_t>(kBarBottom - height));
    vavodo_ret();
}

// ecx screen: the experience followed, a level-up announced, the bar stepped.
void sub_00071E70() {
    const uint32_t self = g_ecx;
    // Must come before level_experience, which overwrites kXp; otherwise the step would see no
    // change.
    wr32(self + S::kShownXp, rd32(self + S::kXp));
    level_experience(self, 0x00071E71);
    vavodo_call(sub_00098EE0, 0x00071E75);
    const uint32_t rec = g_eax;
    if (rd8(rec + H::kLevelUp) != 0) {
        // Clearing the byte makes one level-up sound and show its mark once, not on each frame.
        wr8(rec + H::kLevelUp, 0);
        vavodo_call_cdecl(sub_000C3640, 0x00071E76,
                          {kLevelUpSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
        set_shown(kLevelUpMark, 1);
        show_entry(7, 0x00071E77);
        show_entry(6, 0x00071E78);
        const int32_t h = hero_id(0x00071E79);
        const uint32_t level = static_cast<uint32_t>(hero_level(h, 0x00071E7A));
        // Element 7 was given its picture when the page was filled, so the new level has to
        // replace it here.
        set_picture(7, K::kLevelPictures + 4 * level);
    }
    // The calls above may have changed ecx, and the step expects the screen there.
    g_ecx = self;
    vavodo_call(sub_00071820, 0x00071E7B);
    vavodo_ret();
}
