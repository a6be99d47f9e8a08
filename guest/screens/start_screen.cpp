// The start screen: its constructor and enter, the start choice, the saved
// game storage check, the notice and the frame update that runs the choice,
// the save dialog, the notice, the film and the pause, or starts a level at
// once when the debug tweaks ask for it.
#include "guest/screens/start_screen.h"

#include "guest/screens/frame_work.h"
#include "guest/screens/menu_input.h"
#include "guest/screens/screen_tweak.h"
#include "guest/text/frontend_screen.h"
#include "guest/text/string_tables.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = StartScreen;

constexpr uint32_t kDuration = 0x174060;    // f32 seconds of the notice and the film
constexpr uint32_t kFrameSeconds = 0x4B8BA0;
constexpr uint32_t kOptionByte = 0x4ACF98;
constexpr uint32_t kLevelWord = 0x4AB450;
constexpr uint32_t kWordWrap = 0x3A7AE0;
constexpr uint32_t kAlignX = 0x3A7820, kAlignY = 0x3A7824, kColour = 0x3A783C;
constexpr uint32_t kBoxX = 0x3A7840, kBoxY = 0x3A7844, kBoxW = 0x3A7848, kBoxH = 0x3A784C;
constexpr uint32_t kChoiceTitle = 180, kChoiceText = 181, kChoices = 3;
constexpr uint32_t kMainMenu = 4, kPlay = 6;
constexpr uint32_t kFirstTweak = 0x1740AC, kSecondTweak = 0x17409C, kResetTweak = 0x174090;
constexpr uint32_t kHeroTweak = 0x173B48, kFilmTweak = 0x174080, kFilm = 0x174078, kLoadWord = 0x173EB8;
constexpr uint32_t kHeroNames[] = {0x173B40, 0x173B38, 0x173B30, 0x173B28};
constexpr uint32_t kAllLevels = 15;

void set_state(uint32_t self, int32_t state) { wr32(self + S::kState, static_cast<uint32_t>(state)); }
int32_t state_of(uint32_t self) { return static_cast<int32_t>(rd32(self + S::kState)); }

bool low_byte(uint32_t v) { return (v & 0xFF) != 0; }

void wait_for_player(uint32_t ra) {
    for (;;) {
        vavodo_call(sub_000E9100, ra);
        if (low_byte(g_eax)) return;
        vavodo_call(sub_000E47D0, ra + 1);
    }
}

void draw_panel(uint32_t panel, uint32_t ra) {
    g_ecx = panel;
    vavodo_call(sub_000C9B60, ra);
}

void draw_fade(uint32_t fade, uint32_t ra) {
    g_ecx = fade;
    vavodo_call(sub_0003ECD0, ra);
}

void finish_update(bool done) {
    vavodo_set_al(done ? 1 : 0);
    vavodo_ret();
}

// The direct start's value: the second tweak wins when both are set.
uint32_t direct_start_value(uint32_t ra) {
    uint32_t flag = 0;
    if (const uint32_t v = tweak(kFirstTweak, ra)) flag = rd32(v);
    if (const uint32_t v = tweak(kSecondTweak, ra + 2)) flag = rd32(v);
    return flag;
}

void direct_start(uint32_t self, uint32_t ra) {
    vavodo_call(sub_000D1C10, ra);
    const uint32_t reset = tweak(kResetTweak, ra + 1);
    if (reset != 0 && rd32(reset) != 0) {
        vavodo_call(sub_000D1F30, ra + 3);
    } else {
        for (uint32_t hero = 1; hero <= 4; hero++) vavodo_call_cdecl(sub_000D23C0, ra + 4, {kAllLevels, hero});
    }
    if (const uint32_t name = tweak(kHeroTweak, ra + 5)) {
        for (uint32_t k = 0; k < 4; k++) {
            if (vavodo_guest_streq(name, kHeroNames[k])) {
                vavodo_call_cdecl(sub_000D2300, ra + 7, {k + 1});
                break;
            }
        }
    }
    vavodo_call(sub_000D1A10, ra + 8);
    wr32(self + S::kNextScreen, kPlay);
}

constexpr uint32_t kRa = 0x0007F001;  // placeholder return addresses, + the call's index

// The film step: whether a saved game can be read decides the first-run
// byte (a tweak may decide instead), and the film plays for a returning player.
void film_step(uint32_t self) {
    vavodo_call(sub_000E0280, kRa + 40);
    vavodo_call_cdecl(sub_000D0B50, kRa + 41, {kLoadWord, 0});
    uint8_t first_run = static_cast<uint8_t>(g_eax);
    if (const uint32_t v = tweak(kFilmTweak, kRa + 42)) first_run = static_cast<int32_t>(rd32(v)) > 0 ? 1 : 0;
    wr8(self + S::kFirstRun, first_run);
    if (first_run != 0) vavodo_call_cdecl(sub_000E8B70, kRa + 44, {kFilm, 1, 1, 0});
    start_fade_out(self + S::kFadeA);
    wrf(self + S::kTimer, 0.0f);
}

void draw_notice(uint32_t self) {
    g_ecx = self;
    vavodo_call(sub_0007E630, kRa + 50);
    draw_fade(self + S::kFadeA, kRa + 51);
    vavodo_call(sub_000E0280, kRa + 52);
}

// The next screen when the pause ends: the main menu for a returning player
// or without a pad, else a new game on level 0.
void choose_next_screen(uint32_t self) {
    uint32_t next = kMainMenu;
    if (rd8(self + S::kFirstRun) == 0) {
        vavodo_call(sub_000E8300, kRa + 30);
        if (low_byte(g_eax)) {
            vavodo_call_cdecl(sub_000D1C00, kRa + 31, {0});
            vavodo_call(sub_000D1C10, kRa + 32);
            next = kPlay;
        }
    }
    wr32(self + S::kNextScreen, next);
}

// States 3 to 5: the timed notice, the film and the pause under fade A.
bool timed_states(uint32_t self) {
    const uint32_t fade = self + S::kFadeA;
    const uint32_t fade_state = rd32(fade + ScreenFade::kState);
    const int32_t state = state_of(self);
    if (fade_state == kFadeIsIn) {
        const float timer = vavodo_f32(static_cast<double>(rdf(self + S::kTimer)) - static_cast<double>(rdf(kFrameSeconds)));
        wrf(self + S::kTimer, timer);
        if (timer <= rdf(kStickThreshold)) {
            if (state != S::kNotice) choose_next_screen(self);
            start_fade_out(fade);
        }
        if (state == S::kFilm) {
            film_step(self);
            return false;
        }
    } else if (fade_state == kFadeIsOut) {
        const uint32_t next = rd32(self + S::kNextScreen);
        if (next != 0) {
            vavodo_call(sub_000E0280, kRa + 20);
            if (next == kPlay) wr32(kLevelWord, 0);
            return true;
        }
        set_state(self, state + 1);
        if (state + 1 != S::kPause) wr32(self + S::kTimer, rd32(kDuration));
        start_fade_in(fade);
    }
    draw_notice(self);
    return false;
}

}  // namespace

// ecx this; eax this. The base, the vtable and both panels' lists reset.
void sub_0007EB80() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x0007EB81);
    wr32(self + text::FrontEndScreen::kVtable, S::kVtable);
    g_ecx = self + S::kDialogPanel;
    vavodo_call(sub_000D0450, 0x0007EB82);
    g_ecx = self + S::kChoicePanel;
    vavodo_call(sub_000D0450, 0x0007EB83);
    g_eax = self;
    vavodo_ret();
}

// ecx this; (previous screen id, not read): pops 4. The choice when the
// start choice table's entries differ, else the save check.
void sub_0007EBE0() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000F0F80, 0x0007EBE1);
    const bool different = low_byte(g_eax);
    wr32(self + S::kNextScreen, 0);
    set_state(self, different ? S::kChoice : S::kSaveCheck);
    wr32(self + S::kTimer, rd32(kDuration));
    vavodo_call(sub_000E32A0, 0x0007EBE2);
    vavodo_call_cdecl(sub_000D2380, 0x0007EBE3, {1});
    g_ecx = self;
    vavodo_call(sub_0007E9E0, 0x0007EBE4);
    vavodo_ret(4);
}

// ecx this: the choice panel's title and its three entries, string 181 of
// tables 0 to 2.
void sub_0007E9E0() {
    const uint32_t self = g_ecx, panel = self + S::kChoicePanel;
    g_ecx = panel;
    vavodo_call(sub_000D04B0, 0x0007E9E1);
    wr32(panel + app::MenuPanel::kTitleId, kChoiceTitle);
    for (uint32_t k = 0; k < kChoices; k++) {
        g_ecx = text::kGameTexts;
        vavodo_call_args(sub_0003FAD0, 0x0007E9E2, {kChoiceText, k});
        g_ecx = panel;
        vavodo_call_args(sub_000D0510, 0x0007E9E3, {g_eax});
    }
    vavodo_ret();
}

// ecx this: state 0's input: up, down, or the confirmed choice stored (the
// option byte set for choices 1 and 2) and on to the save check.
void sub_0007EA50() {
    const uint32_t self = g_ecx, panel = self + S::kChoicePanel;
    menu_stick(kStickDiscarded, 0x0007EA51);
    const double v = menu_stick(kStick, 0x0007EA52);
    if (menu_fires(kUp, 0x0007EA53) || v > rdf(kStickThreshold)) {
        g_ecx = panel;
        vavodo_call(sub_000D0660, 0x0007EA54);
    } else if (menu_fires(kDown, 0x0007EA55) || v < rdf(kStickThreshold)) {
        g_ecx = panel;
        vavodo_call(sub_000D05F0, 0x0007EA56);
    } else {
        vavodo_call(sub_000E8460, 0x0007EA57);
        vavodo_call_cdecl(sub_000E8AA0, 0x0007EA58, {g_eax});
        if (g_eax != 0) {
            g_ecx = panel;
            vavodo_call(sub_000D0560, 0x0007EA59);
            const uint32_t s = g_eax;
            if (s <= 2) vavodo_call_cdecl(sub_000F0FB0, 0x0007EA5A, {s});
            if (s == 1 || s == 2) wr8(kOptionByte, 1);
            vavodo_call(sub_000E47D0, 0x0007EA5B);
            set_state(self, state_of(self) + 1);
        }
    }
    vavodo_ret();
}

// ecx this: state 1: the notice when the storage is usable or no pad is
// there, else the low-space screen and the save dialog.
void sub_0007E780() {
    const uint32_t self = g_ecx;
    wait_for_player(0x0007E781);
    vavodo_call(sub_000E47D0, 0x0007E783);
    wait_for_player(0x0007E784);
    vavodo_call_cdecl(sub_000D11C0, 0x0007E786, {0});
    bool notice = g_eax != 0;
    if (!notice) {
        vavodo_call(sub_000E8300, 0x0007E787);
        notice = !low_byte(g_eax);
    }
    if (notice) {
        set_state(self, S::kNotice);
        start_fade_in(self + S::kFadeA);
        vavodo_call(sub_000E0280, 0x0007E788);
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000E0280, 0x0007E789);
    vavodo_call(sub_000D12C0, 0x0007E78A);
    set_state(self, S::kSaveDialog);
    wr32(self + S::kDialogNext, S::kLeaveDialog);
    wait_for_player(0x0007E78B);
    vavodo_call(sub_000E47D0, 0x0007E78D);
    vavodo_call(sub_000E34F0, 0x0007E78E);
    vavodo_call(sub_000E35F0, 0x0007E78F);
    vavodo_ret();
}

// ecx this: the notice's three texts in state 3; eax the state otherwise.
void sub_0007E630() {
    const uint32_t self = g_ecx;
    const uint32_t state = rd32(self + S::kState);
    if (static_cast<int32_t>(state) != S::kNotice) {
        g_eax = state;
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_0003ED40, 0x0007E631, {1});
    vavodo_call(sub_0003ED90, 0x0007E632);
    wr8(kWordWrap, 1);
    static constexpr struct {
        uint32_t id, x, y, w, h;
    } kTexts[] = {{13, 32, 32, 576, 416}, {15, 32, 328, 576, 60}, {14, 32, 388, 576, 60}};
    for (uint32_t k = 0; k < 3; k++) {
        const auto& t = kTexts[k];
        wr32(kBoxX, t.x);
        wr32(kBoxY, t.y);
        wr32(kBoxW, t.w);
        wr32(kBoxH, t.h);
        wr32(kAlignX, 0);
        wr32(kAlignY, 0);
        wr32(kColour, 0xFFFFFFFF);
        const uint32_t ra = 0x0007E633 + 4 * k;
        vavodo_call(sub_0003EDB0, ra);
        const uint32_t text = string_text(t.id, ra + 1);
        vavodo_call_cdecl(sub_0003F1C0, ra + 2, {text});
        vavodo_call(sub_0003F4A0, ra + 3);
    }
    vavodo_call(sub_0003EDD0, 0x0007E63F);
    vavodo_ret();
}

// ecx this: one frame; al 1 when done with the next screen set.
void sub_0007F000_gen() {
    const uint32_t self = g_ecx;
    if (direct_start_value(kRa + 0) != 0) {
        direct_start(self, kRa + 4);
        finish_update(true);
        return;
    }
    vavodo_call(sub_000E7940, kRa + 13);
    screens::frame_work({0, 0, 0, 0}, kRa + 14);
    vavodo_call_cdecl(sub_000E9100, kRa + 19, {0});
    for (uint32_t fade : {self + S::kFadeA, self + S::kFadeB}) {
        g_ecx = fade;
        vavodo_call_args(sub_0003EC40, kRa + 21, {rd32(kFrameSeconds)});
    }
    const int32_t state = state_of(self);
    if (state == S::kChoice) {
        g_ecx = self;
        vavodo_call(sub_0007EA50, kRa + 22);
        draw_panel(self + S::kChoicePanel, kRa + 23);
        vavodo_call(sub_000E0280, kRa + 24);
    } else if (state == S::kSaveCheck) {
        g_ecx = self;
        vavodo_call(sub_0007E780, kRa + 25);
        vavodo_call(sub_000E32A0, kRa + 26);
        draw_panel(self + S::kDialogPanel, kRa + 27);
        draw_fade(self + S::kFadeB, kRa + 28);
    } else if (state == S::kSaveDialog) {
        g_ecx = self;
        vavodo_call(sub_0007EC20, kRa + 35);
        draw_panel(self + S::kDialogPanel, kRa + 36);
        draw_fade(self + S::kFadeB, kRa + 37);
        vavodo_call(sub_000E0280, kRa + 38);
    } else if (state >= S::kNotice) {
        finish_update(timed_states(self));
        return;
    }
    finish_update(false);
}
