// The credits screen: constructor, enter (package, string set, page, fade
// in, music), the page built from consecutive string ids, the frame update
// that scrolls the page at the speed the pad asks, and the leave back to
// the screen the credits came from.
#include "guest/text/credits_screen.h"

#include "guest/text/credits_roll.h"
#include "guest/text/screen_fade.h"
#include "guest/text/string_tables.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

using C = CreditsScreen;
using F = ScreenFade;

constexpr uint32_t kFrameTime = 0x004B8BA0;
constexpr uint32_t kBackSound = 2705;
constexpr int32_t kSettingsScreen = 4, kTitleScreen = 1;

// The control lines: one digit sets the colour and font.
bool control_line(uint16_t digit, uint32_t* colour, uint32_t* font) {
    switch (digit) {
    case u'1': *colour = C::kHighlight, *font = 2; return true;
    case u'2': *colour = C::kPlain, *font = 2; return true;
    case u'3': *colour = C::kHighlight, *font = 1; return true;
    case u'4': *colour = C::kPlain, *font = 1; return true;
    case u'5': *colour = C::kHighlight, *font = 3; return true;
    case u'6': *colour = C::kPlain, *font = 3; return true;
    default: return false;
    }
}

void set_speed(uint32_t roll, uint32_t speed, uint32_t ra) {
    g_ecx = roll;
    vavodo_call_args(sub_0003F6B0, ra, {speed});
}

bool key_down(uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_000E88B0, ra, {0, kind});
    return (g_eax & 0xFF) != 0;
}

bool key_released(uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8510, ra, {0, kind});
    return (g_eax & 0xFF) != 0;
}

}  // namespace

// ecx screen: the base, then the credits vtable; eax this.
void sub_00071200() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x00071201);
    wr32(self, C::kVtable);
    g_eax = self;
    vavodo_ret();
}

// ecx screen: the fade covered.
void sub_00070E50() {
    wr32(g_ecx + C::kFade + F::kState, F::kCovered);
    vavodo_ret();
}

// The main string set filled again.
void sub_00070E60() {
    vavodo_call_cdecl(sub_0003FC60, 0x00070E61, {0});
    vavodo_ret();
}

// ecx screen: the page from string id 1 on: control lines set the colour
// and font, "9" ends the page. The texts are package data: a missing text
// ends the page as well, and so does the page's room of 1024 lines.
void sub_00070E70() {
    const uint32_t self = g_ecx, roll = self + C::kRoll;
    wr32(self + C::kNextLine, 1);
    g_ecx = roll;
    vavodo_call(sub_0003F660, 0x00070E71);
    set_speed(roll, rd32(C::kScrollSpeed), 0x00070E72);
    const uint32_t mark = g_esp;
    const uint32_t position = vavodo_locals(16, 4), size = position + 8;
    wr32(position, static_cast<uint32_t>(C::kLeft));
    wr32(position + 4, static_cast<uint32_t>(C::kTop));
    wr32(size, static_cast<uint32_t>(C::kWidth));
    wr32(size + 4, static_cast<uint32_t>(C::kHeight));
    g_ecx = roll;
    vavodo_call_args(sub_0003F680, 0x00070E73, {position, size});
    vavodo_locals_release(mark);

    uint32_t colour = C::kHighlight, font = C::kStartFont, lines = 0;
    for (;;) {
        const uint32_t id = rd32(self + C::kNextLine);
        g_ecx = kCreditsTexts;
        vavodo_call_args(sub_0003FA60, 0x00070E74, {id});
        const uint32_t text = g_eax;
        if (text == 0) {
            VAVODO_LOG_ONCE("[CREDITS] page ended early at id %u\n", id);
            break;
        }
        const uint16_t first = rd16(text);
        if (rd16(text + 2) == 0) {
            if (first == C::kEndLine) break;
            if (control_line(first, &colour, &font)) {
                wr32(self + C::kNextLine, id + 1);
                continue;
            }
        }
        if (lines == CreditsRoll::kMaxEntries) {
            VAVODO_LOG_ONCE("[CREDITS] page ended early at id %u\n", id);
            break;
        }
        g_ecx = roll;
        vavodo_call_args(sub_0003F760, 0x00070E75, {text, colour, font});
        lines++;
        wr32(self + C::kNextLine, id + 1);
    }
    vavodo_ret();
}

// ecx screen: the fade-out back to screen 4 when the credits came from it,
// else to screen 1.
void sub_00070FE0() {
    const uint32_t self = g_ecx;
    const int32_t from = static_cast<int32_t>(rd32(self + C::kCameFrom));
    wr32(self + 4, static_cast<uint32_t>(from == kSettingsScreen ? kSettingsScreen : kTitleScreen));
    vavodo_call(sub_000C35E0, 0x00070FE1);
    wr32(self + C::kFade + F::kState, F::kFadingOut);
    wrf(self + C::kFade + F::kAmount, 0.5f);
    vavodo_ret();
}

// ecx screen; (previous screen id): the credits loaded, built and faded in; pops 4.
void sub_00071010() {
    const uint32_t self = g_ecx, previous = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D3C00, 0x00071011, {rd32(C::kPackage), 3});
    vavodo_call_cdecl(sub_0003FC60, 0x00071012, {1});
    g_ecx = self;
    vavodo_call(sub_00070E70, 0x00071013);
    wr32(self + C::kCameFrom, previous);
    wr32(self + 4, 0);
    const uint32_t fade = self + C::kFade;
    wr32(fade + F::kState, F::kFadingIn);
    wr32(fade + F::kAmount, 0);
    wr32(fade + F::kSpeed, rd32(C::kFadeSpeed));
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, 0x00071014, {0, 0, 0});
    vavodo_call(sub_000C3460, 0x00071015);
    vavodo_call(sub_000E7940, 0x00071016);
    vavodo_call(sub_000E32A0, 0x00071017);
    vavodo_call(sub_000C3610, 0x00071018);
    vavodo_ret(4);
}

// ecx screen: one frame; al 1 in the frame the fade-out has ended.
void sub_00071080() {
    const uint32_t self = g_ecx, roll = self + C::kRoll, fade = self + C::kFade;
    vavodo_call(sub_000E8360, 0x00071081);
    const bool port_assigned = g_eax != 0;
    vavodo_call(sub_000E00E0, 0x00071082);
    vavodo_call(sub_000E01E0, 0x00071083);
    vavodo_call_cdecl(sub_000E0370, 0x00071084, {0, 0, 0});
    vavodo_call(sub_000E8B20, 0x00071085);
    if (port_assigned) {
        vavodo_call(sub_000E3540, 0x00071086);
        g_ecx = fade;
        vavodo_call_args(sub_0003EC40, 0x00071087, {rd32(kFrameTime)});
        const int32_t state = static_cast<int32_t>(rd32(fade + F::kState));
        if (state == F::kShown) {
            g_ecx = roll;
            vavodo_call_args(sub_0003F9A0, 0x000710E1, {rd32(kFrameTime)});
            if ((g_eax & 0xFF) == 0) {
                g_ecx = self;
                vavodo_call(sub_00070FE0, 0x00071088);
            } else if (key_down(2, 0x00071089)) {
                set_speed(roll, vavodo_bits(1.0f), 0x0007108A);
            } else if (key_down(3, 0x0007108B)) {
                set_speed(roll, vavodo_bits(8.0f), 0x0007108A);
            } else {
                vavodo_call(sub_000E8460, 0x0007108C);
                vavodo_call_cdecl(sub_000E8A20, 0x0007108D, {g_eax});
                if ((g_eax & 0xFF) != 0) {
                    vavodo_call_cdecl(sub_000C3640, 0x0007108E,
                                      {kBackSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
                    g_ecx = self;
                    vavodo_call(sub_00070FE0, 0x00071088);
                } else if (key_released(2, 0x0007108F) || key_released(3, 0x00071090)) {
                    set_speed(roll, rd32(C::kScrollSpeed), 0x0007108A);
                }
            }
        } else if (state == F::kCovered) {
            vavodo_call(sub_000E0280, 0x00071091);
            vavodo_call(sub_000E08D0, 0x00071092);
            vavodo_call(sub_000E6AE0, 0x00071093);
            vavodo_call_cdecl(sub_000E7340, 0x00071094, {1});
            wr32(C::kFinishedWord, 0);
            vavodo_set_al(1);
            vavodo_ret();
            return;
        }
    }
    vavodo_call(sub_000E1660, 0x00071095);
    const uint32_t before = g_eax & 0xFF;
    vavodo_call_cdecl(sub_000E1670, 0x00071096, {0});
    g_ecx = roll;
    vavodo_call(sub_0003F7B0, 0x00071097);
    vavodo_call_cdecl(sub_000E1670, 0x00071098, {before});
    g_ecx = fade;
    vavodo_call(sub_0003ECD0, 0x00071099);
    vavodo_call(sub_000E0280, 0x0007109A);
    vavodo_set_al(0);
    vavodo_ret();
}
