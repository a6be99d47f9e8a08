// The shop's first tab by the hero's level, the intro that reveals a newly
// reached tab over a few frames, and the move of the focus into the lists.
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;
using C = ShopConstants;
using E = ShopEntries;

constexpr uint32_t kRevealSound = 2735, kFocusLeft = 2744, kFocusRight = 2745;

// The tab a level reaches, and the level that unlocks a tab 1 to 4.
int32_t tab_for_level(int32_t level) {
    if (level >= 7) return 4;
    if (level >= 5) return 3;
    if (level >= 3) return 2;
    if (level >= 1) return 1;
    return 0;
}

int32_t unlocking_level(int32_t tab) { return 2 * tab - 1; }

void show_and_flag(uint32_t entry, uint32_t ra) {
    show_entry(entry, ra);
    flag_entry(entry, 1, ra + 1);
}

}  // namespace

// ecx shop: the tab the hero's level reaches; the intro when the hero has
// not seen that tab yet, else its captions and the list-focus delay.
void sub_0006F240() {
    const uint32_t self = g_ecx;
    const int32_t h = hero_id(0x0006F241);
    const int32_t level = hero_level(h, 0x0006F242);
    vavodo_call_cdecl(sub_000D2610, 0x0006F243, {static_cast<uint32_t>(h)});
    const int32_t seen = static_cast<int32_t>(g_eax);
    wrf(self + U::kIntroTimer, 0.0f);
    const int32_t tab = tab_for_level(level);
    wr32(self + U::kTab, static_cast<uint32_t>(tab));
    if (rd32(self + U::kFromPlay) != 0) {
        g_ecx = self;
        vavodo_call(sub_0006E490, 0x0006F244);
        wr32(self + U::kListDelay, rd32(C::kListDelay));
    } else if (tab == 0 || seen >= unlocking_level(tab)) {
        show_and_flag(E::kTabTitle + static_cast<uint32_t>(tab), 0x0006F245);
        show_and_flag(E::kClosing, 0x0006F247);
        wr32(self + U::kListDelay, rd32(C::kListDelay));
    } else {
        wr32(self + U::kTab, static_cast<uint32_t>(tab - 1));
        wr32(self + U::kIntroTimer, rd32(C::kIntroLength));
        show_entry(E::kNewTab, 0x0006F249);
    }
    vavodo_ret();
}

// ecx shop: one frame of the intro; of the three reveal steps at most the
// first whose threshold this frame crosses.
void sub_0006F440() {
    const uint32_t self = g_ecx;
    const double t = rdf(self + U::kIntroTimer);
    if (!(t > rdf(C::kZero))) {
        vavodo_ret();
        return;
    }
    const double ks = rdf(C::kIntroLength);
    if (t == ks) {
        vavodo_call_cdecl(sub_000C3640, 0x0006F441,
                          {kRevealSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
    }
    const double t2 = t - static_cast<double>(rdf(ShopWorld::kFrameTime));
    wrf(self + U::kIntroTimer, vavodo_f32(t2));
    const double first = static_cast<double>(rdf(C::kFirstFraction)) * ks;
    const double second = static_cast<double>(rdf(C::kSecondFraction)) * ks;
    const uint32_t tab = rd32(self + U::kTab);
    if (first < t && t2 <= first) {
        wr32(self + U::kTab, tab + 1);
        g_ecx = self;
        vavodo_call(sub_0006EF90, 0x0006F442);
    } else if (second < t && t2 <= second) {
        show_entry(E::kTabCaption + tab, 0x0006F443);
        show_and_flag(E::kTabTitle + tab, 0x0006F444);
        play_sound(kRevealSound, 0.0f, 0x0006F446);
    } else if (t2 <= rdf(C::kZero)) {
        show_and_flag(E::kClosing, 0x0006F447);
        wr32(self + U::kListDelay, rd32(C::kListDelay));
    }
    vavodo_ret();
}

// ecx shop: the lists take the focus, the captions follow it, two sounds.
void sub_0006F5D0() {
    const uint32_t self = g_ecx;
    wr8(self + U::kListFocus, 1);
    g_ecx = self;
    vavodo_call(sub_0006EF90, 0x0006F5D1);
    if (rd32(self + U::kFromPlay) == 0) {
        flag_entry(E::kTabTitle + rd32(self + U::kTab), 0, 0x0006F5D2);
        const int32_t sel = selected(self + U::kListA, 0x0006F5D3);
        show_entry(E::kItemCaption + static_cast<uint32_t>(sel), 0x0006F5D4);
    } else {
        g_ecx = self;
        vavodo_call(sub_0006E490, 0x0006F5D5);
    }
    play_sound(kFocusLeft, -1.0f, 0x0006F5D6);
    play_sound(kFocusRight, 1.0f, 0x0006F5D7);
    vavodo_ret();
}
