// The picture pages screen: up to ten pictures paged left and right beside
// a fixed picture and a text, a menu panel on request, and on confirmation
// a sound, a fade to black and the level-select screen.
#include "guest/screens/menu_input.h"
#include "guest/screens/start_screen.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

struct PicturePages {
    static constexpr uint32_t kVtable = 0x1740D0;
    static constexpr uint32_t kFade = 0x010;         // ScreenFade
    static constexpr uint32_t kPage = 0x020;         // i32 0..9
    static constexpr uint32_t kSoundHandle = 0x024;
    static constexpr uint32_t kPanel = 0x028;        // MenuPanel
    static constexpr uint32_t kPanelShown = 0x200;   // u8
};
using P = PicturePages;

// The picture table by key (0..9 the pages, 10 the fixed picture) and the
// three elements: the page, the fixed picture and the text.
constexpr uint32_t kPictures = 0x437728, kPictureKeys = 11, kFixedKey = 10, kLastPage = 9;
constexpr uint32_t kElements = 0x437758, kElementsEnd = 0x4379EC, kElementBytes = 220, kElementCount = 3;
constexpr uint32_t kPagePicture = 0x437810, kFixedPicture = 0x4378EC, kElementText = 0x437944;
constexpr uint32_t kTemplates = 0x1B0948;
constexpr uint32_t kStatusTable = 0x7F584, kStatusCount = 4;
constexpr uint32_t kPackageKind = 3, kPictureType = 350;
constexpr uint32_t kViewObject = 0x4B8328, kResourceLookup = 0x2C;
constexpr uint32_t kFadeSpeed = 0x1740C4;
constexpr uint32_t kFrameSeconds = 0x4B8BA0, kLevelWord = 0x4AB450;
constexpr uint32_t kPanelRow = 9, kTextId = 2, kLevelSelect = 1;
constexpr uint32_t kPrevious = 4, kNext = 5, kPanelControl = 13;
constexpr uint32_t kTurnSound = 0xA8D, kEndSound = 0xA95, kPanelSound = 0xA94, kConfirmSound = 0xA91;

constexpr uint32_t kEnterRa = 0x0007F451, kRa = 0x0007F5A1;  // placeholder return addresses, + the call's index

uint32_t page_picture(int32_t page) { return rd32(kPictures + 4 * static_cast<uint32_t>(page)); }

uint32_t package_query(vavodo_fn f, uint32_t i, uint32_t ra) {
    vavodo_call_cdecl(f, ra, {i, kPackageKind});
    return g_eax;
}

// The eleven table words cleared by the guest's string store, which runs
// down from the table when the direction flag is set.
void clear_picture_table() {
    const uint32_t edi = g_edi, ecx = g_ecx, eax = g_eax;
    g_edi = kPictures;
    g_ecx = kPictureKeys;
    g_eax = 0;
    vavodo_rep_stos(4);
    g_edi = edi, g_ecx = ecx, g_eax = eax;
}

// Every picture entry of the loaded package into the table by its key.
void collect_pictures() {
    for (uint32_t i = 0;; i++) {
        vavodo_call_cdecl(sub_000D3A10, kEnterRa + 2, {kPackageKind});
        if (static_cast<int32_t>(i) >= static_cast<int32_t>(g_eax)) break;
        const uint32_t data = package_query(sub_000D3BB0, i, kEnterRa + 3);
        const uint32_t key = package_query(sub_000D3B00, i, kEnterRa + 4);
        const uint32_t type = package_query(sub_000D3B50, i, kEnterRa + 5);
        if (type != kPictureType) continue;
        vavodo_vcall_args(rd32(kViewObject), kResourceLookup, kEnterRa + 6, {data, 0, 0});
        if (key < kPictureKeys)
            wr32(kPictures + 4 * key, g_eax);
        else
            VAVODO_LOG_ONCE("[SCREEN] picture key %u beyond the eleven-word table\n", key);
    }
}

void play(uint32_t id, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3640, ra, {id, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
}

void show_page(int32_t page) { wr32(kPagePicture, page_picture(page)); }

// One frame's input while the fade is in and no panel is shown: the first
// of previous page, next page, panel and confirm that the player asked for.
void input(uint32_t self) {
    const double x = menu_stick(kStickDiscarded, kRa + 20);
    menu_stick(kStick, kRa + 21);
    const int32_t page = static_cast<int32_t>(rd32(self + P::kPage));
    if (menu_fires(kPrevious, kRa + 22) || x < rdf(kStickThreshold)) {
        if (page > 0) {
            wr32(self + P::kPage, static_cast<uint32_t>(page - 1));
            play(kTurnSound, kRa + 23);
        } else {
            play(kEndSound, kRa + 24);
        }
        show_page(static_cast<int32_t>(rd32(self + P::kPage)));
        return;
    }
    if (menu_fires(kNext, kRa + 25) || x > rdf(kStickThreshold)) {
        if (page <= static_cast<int32_t>(kLastPage) - 1) {
            wr32(self + P::kPage, static_cast<uint32_t>(page + 1));
            play(kTurnSound, kRa + 26);
        } else {
            play(kEndSound, kRa + 27);
        }
        show_page(static_cast<int32_t>(rd32(self + P::kPage)));
        return;
    }
    vavodo_call_cdecl(sub_000E8960, kRa + 28, {0, kPanelControl});
    if (g_eax != 0) {
        vavodo_call_cdecl(sub_000C3680, kRa + 29,
                          {kPanelSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1});
        wr8(self + P::kPanelShown, 1);
        return;
    }
    vavodo_call(sub_000E8460, kRa + 30);
    vavodo_call_cdecl(sub_000E8A20, kRa + 31, {g_eax});
    if (g_eax != 0) {
        play(kConfirmSound, kRa + 32);
        wr32(self + P::kSoundHandle, g_eax);
        start_fade_out(self + P::kFade);
        wr32(self + text::FrontEndScreen::kNextScreen, kLevelSelect);
    }
}

void draw(uint32_t self) {
    g_ecx = self;
    vavodo_call(sub_0007F3C0, kRa + 40);
    g_ecx = self + P::kFade;
    vavodo_call(sub_0003ECD0, kRa + 41);
    vavodo_call(sub_000E0280, kRa + 42);
    vavodo_set_al(0);
    vavodo_ret();
}

}  // namespace

// ecx this; eax this. The base, the vtable and the panel's list reset.
void sub_0007F400() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x0007F401);
    wr32(self + text::FrontEndScreen::kVtable, P::kVtable);
    g_ecx = self + P::kPanel;
    vavodo_call(sub_000D0450, 0x0007F402);
    g_eax = self;
    vavodo_ret();
}

// ecx this: the three elements from their template, the fade at rest.
void sub_0007F380() {
    const uint32_t self = g_ecx;
    vavodo_call_cdecl(sub_000C88A0, 0x0007F381, {kTemplates, kElements, kElementCount, kElementBytes});
    wr32(self + P::kFade + ScreenFade::kState, 0);
    vavodo_ret();
}

// ecx this: the loading screen started and the sounds reset.
void sub_0007F3B0() {
    vavodo_call_cdecl(sub_000E7340, 0x0007F3B1, {1});
    vavodo_call(sub_000C4010, 0x0007F3B2);
    vavodo_ret();
}

// ecx this: the three elements, then the panel when it is shown.
void sub_0007F3C0() {
    const uint32_t self = g_ecx;
    for (uint32_t e = kElements; e < kElementsEnd; e += kElementBytes) {
        g_ecx = e;
        vavodo_call(sub_000C8940, 0x0007F3D7);  // the gallery menus recognise this site
    }
    if (rd8(self + P::kPanelShown) != 0) {
        g_ecx = self + P::kPanel;
        vavodo_call(sub_000C9B60, 0x0007F3C1);
    }
    vavodo_ret();
}

// ecx this; (previous screen id, not read): pops 4. The package of the
// level status, its pictures by key, the music, the texts, the panel and
// page 0 fading in.
void sub_0007F450() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000D2900, kEnterRa + 0);
    const uint32_t status = g_eax;
    if (status < kStatusCount) {
        const uint32_t target = rd32(kStatusTable + 4 * status);
        uint32_t name = 0;
        switch (target) {
        case 0x7F466: name = rd32(0x1B0BDC); break;
        case 0x7F46D: name = rd32(0x1B0BE0); break;
        case 0x7F478: name = rd32(0x1B0BE4); break;
        case 0x7F483: name = rd32(0x1B0BE8); break;
        default:
            vavodo_ijump(target);
            return;
        }
        vavodo_call_cdecl(sub_000D3C00, kEnterRa + 1, {name, kPackageKind});
    }
    clear_picture_table();
    collect_pictures();
    vavodo_call(sub_000C3610, kEnterRa + 7);
    vavodo_call_cdecl(sub_000C32F0, kEnterRa + 8, {1, 1});
    wr32(kFixedPicture, rd32(kPictures + 4 * kFixedKey));
    wr32(kElementText, string_text(kTextId, kEnterRa + 9));
    wr32(self + text::FrontEndScreen::kNextScreen, 0);
    g_ecx = self + P::kPanel;
    vavodo_call_args(sub_000C9240, kEnterRa + 10, {kPanelRow});
    const uint32_t fade = self + P::kFade;
    wr32(fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    wr8(self + P::kPanelShown, 0);
    wr32(self + P::kPage, 0);
    wr32(self + P::kSoundHandle, 0);
    start_fade_in(fade);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, kEnterRa + 11, {0, 0, 0});
    show_page(0);
    vavodo_call(sub_000E32A0, kEnterRa + 12);
    vavodo_call(sub_000E7940, kEnterRa + 13);
    vavodo_ret(4);
}

// ecx this: one frame; al 1 once the fade is out and the confirmation
// sound has ended.
void sub_0007F5A0() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000E00E0, kRa + 0);
    vavodo_call(sub_000E01E0, kRa + 1);
    vavodo_call_cdecl(sub_000E0370, kRa + 2, {0, 0, 0, 0});
    vavodo_call(sub_000E3540, kRa + 3);
    vavodo_call(sub_000E8B20, kRa + 4);
    vavodo_call_cdecl(sub_000E8510, kRa + 5, {0, kPanelControl});
    bool hide = g_eax != 0;
    if (!hide) {
        vavodo_call(sub_000E8360, kRa + 6);
        hide = (g_eax & 0xFF) == 0;
    }
    if (hide) wr8(self + P::kPanelShown, 0);
    const uint32_t fade = self + P::kFade;
    g_ecx = fade;
    vavodo_call_args(sub_0003EC40, kRa + 7, {rd32(kFrameSeconds)});
    const uint32_t fade_state = rd32(fade + ScreenFade::kState);
    if (fade_state == kFadeIsIn && rd8(self + P::kPanelShown) == 0) {
        input(self);
    } else if (fade_state == kFadeIsOut) {
        vavodo_call_cdecl(sub_000C36F0, kRa + 8, {rd32(self + P::kSoundHandle)});
        if ((g_eax & 0xFF) == 0) {
            vavodo_call(sub_000E0280, kRa + 9);
            vavodo_call(sub_000E08D0, kRa + 10);
            vavodo_call(sub_000C4010, kRa + 11);
            vavodo_call(sub_000E6AE0, kRa + 12);
            vavodo_call_cdecl(sub_000E7340, kRa + 13, {1});
            wr32(kLevelWord, 0);
            vavodo_set_al(1);
            vavodo_ret();
            return;
        }
    }
    draw(self);
}
