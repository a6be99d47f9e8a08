// The upgrade shop's object: constructor, init, leave, the draw the update
// calls each frame and the tab marker.
#include "guest/text/upgrade_shop.h"

#include "guest/text/screen_fade.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;

constexpr uint32_t kUnwindHandler = 0x00108158;
constexpr uint32_t kTabMarkerTable = 0x0006E520;
constexpr uint32_t kTabMarker = 10;

}  // namespace

// ecx shop: the base, the shop's vtable and its four lists reset; eax this.
void sub_0006E540() {
    const uint32_t self = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_seh_link(kUnwindHandler, 0xFFFFFFFF);
    g_ecx = self;
    vavodo_call(sub_0006DE80, 0x0006E541);
    vavodo_seh_state(record, 0);
    wr32(self, U::kVtable);
    const uint32_t lists[] = {U::kListA, U::kListB, U::kDialogList, U::kOverlayMenu};
    uint32_t ra = 0x0006E542;
    for (uint32_t list : lists) {
        g_ecx = self + list;
        vavodo_call(sub_000D0450, ra++);
    }
    vavodo_seh_unlink(record);
    g_esp = mark;
    g_eax = self;
    vavodo_ret();
}

// ecx shop: the element template copied, the fade covered.
void sub_0006DF60() {
    const uint32_t self = g_ecx;
    vavodo_call_cdecl(sub_000C88A0, 0x0006DF61,
                      {ShopElements::kTemplate, ShopElements::kArray, ShopElements::kCount, MenuElement::kBytes});
    wr32(self + U::kFade + ScreenFade::kState, 0);
    vavodo_ret();
}

// ecx shop: the shop's music stopped, the loading screen told.
void sub_0006E100() {
    stop_music(ShopWorld::kMusicLeft, 0x0006E101);
    stop_music(ShopWorld::kMusicRight, 0x0006E102);
    vavodo_call_cdecl(sub_000E7340, 0x0006E103, {1});
    vavodo_ret();
}

// ecx shop: the 29 elements, on a front-end visit the room and the element
// array stepped, the two lists, then the overlay and an open dialog.
void sub_0006E1E0() {
    const uint32_t self = g_ecx;
    for (uint32_t n = 0; n < ShopElements::kCount; n++) {
        g_ecx = element(n);
        vavodo_call(sub_000C8940, 0x0006E1E1);
    }
    if (rd32(self + U::kFromPlay) == 0) {
        const double frame = rdf(ShopWorld::kFrameValue), largest = rdf(ShopConstants::kLargestRoomStep);
        const double step = frame > largest ? largest : frame;
        g_ecx = ShopWorld::kRoom;
        vavodo_call_args(sub_000CA930, 0x0006E1E2,
                         {vavodo_bits(vavodo_f32(step * rdf(ShopConstants::kRoomStepScale))), 2});
        g_ecx = ShopWorld::kElementArray;
        vavodo_call_args(sub_000CB490, 0x0006E1E3, {rd32(ShopWorld::kFrameTime)});
        const uint32_t word = rd32(ShopWorld::kRoomWord);
        g_ecx = word;
        vavodo_call_cdecl(sub_000E47D0, 0x0006E1E4, {word});
    }
    g_ecx = self + U::kListA;
    vavodo_call_args(sub_000D0700, 0x0006E1E5, {163, 157});
    g_ecx = self + U::kListB;
    vavodo_call_args(sub_000D0700, 0x0006E1E6, {393, 157});
    if (rd8(self + U::kOverlayShown) != 0) {
        g_ecx = self + U::kOverlayMenu;
        vavodo_call(sub_000C9B60, 0x0006E1E7);
    }
    if (rd32(self + U::kDialogMode) - 1 <= 3) {
        g_ecx = self + U::kDialogList;
        vavodo_call(sub_000C9B60, 0x0006E1E8);
    }
    vavodo_ret();
}

// ecx shop: element 10 hidden while a list or button has the focus, else
// shown at the tab's x from the image's jump table.
void sub_0006E490() {
    const uint32_t self = g_ecx, marker = element(kTabMarker);
    if (rd8(self + U::kListFocus) != 0 || rd32(self + U::kButtonFocus) != 0) {
        wr8(marker + MenuElement::kShown, 0);
        vavodo_ret();
        return;
    }
    wr8(marker + MenuElement::kShown, 1);
    const uint32_t tab = rd32(self + U::kTab);
    if (tab >= static_cast<uint32_t>(U::kTabs)) {  // no marker place: x as it is
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kTabMarkerTable + 4 * tab);
    switch (target) {
    case 0x0006E4BE: wr32(marker + MenuElement::kX, 132); break;
    case 0x0006E4CD: wr32(marker + MenuElement::kX, 196); break;
    case 0x0006E4DC: wr32(marker + MenuElement::kX, 262); break;
    case 0x0006E4EB: wr32(marker + MenuElement::kX, 328); break;
    case 0x0006E4FA: wr32(marker + MenuElement::kX, 394); break;
    default: vavodo_icall(target, 0x0006E491); break;
    }
    vavodo_ret();
}
