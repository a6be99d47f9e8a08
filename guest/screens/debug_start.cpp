// The debug start screen: started in place of the start screen by a debug
// setting, it never finishes; each frame runs the game's frame step and
// draws the debug overlays over a grey background.
#include "guest/screens/screen_tweak.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kVtable = 0x1740EC;
constexpr uint32_t kChannelTweak = 0x174100;
constexpr uint32_t kFrameSeconds = 0x4B8BA0;
constexpr uint32_t kGrey = 64;
constexpr uint32_t kProfileMarker = 0x000E60B0, kProfileSection = 1;

constexpr uint32_t kRa = 0x0007F881;  // placeholder return addresses, + the call's index

bool low_byte(uint32_t v) { return (v & 0xFF) != 0; }

}  // namespace

// ecx this; eax this. The base and the screen's vtable.
void sub_0007F810() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x0007F811);
    wr32(self + text::FrontEndScreen::kVtable, kVtable);
    g_eax = self;
    vavodo_ret();
}

// ecx this: the debug value tree shown, and the debug channels moved on
// when their tweak is set.
void sub_0007F830() {
    vavodo_call_cdecl(sub_000E4820, 0x0007F831, {0});
    const uint32_t value = screens::tweak(kChannelTweak, 0x0007F832);
    if (value != 0 && rd32(value) != 0) vavodo_call(sub_000E5180, 0x0007F834);
    vavodo_ret();
}

// ecx this; (previous screen id, not read): pops 4. The loading screen stopped.
void sub_0007F870() {
    vavodo_call(sub_000E7940, 0x0007F871);
    vavodo_ret(4);
}

// ecx this: one frame of the frame step and the debug overlays, or only the
// queue's draw sequence while bit 1 of the debug word is set; al 0 always.
void sub_0007F880() {
    vavodo_call(sub_000E00E0, kRa + 0);
    vavodo_call(sub_000E01E0, kRa + 1);
    vavodo_call_cdecl(sub_000E0370, kRa + 2, {kGrey, kGrey, kGrey, 0});
    vavodo_push32(kProfileSection);
    vavodo_icall(kProfileMarker, kRa + 3);
    g_esp += 4;
    vavodo_call(sub_000E8B20, kRa + 4);
    vavodo_call(sub_000E47D0, kRa + 5);
    vavodo_call(sub_000E3C40, kRa + 6);
    if (low_byte(g_eax)) {
        vavodo_call_cdecl(sub_000E3DB0, kRa + 7, {1});
        vavodo_call(sub_000E41E0, kRa + 8);
    } else {
        vavodo_call(sub_000E3540, kRa + 9);
        vavodo_call(sub_000E6150, kRa + 10);
        vavodo_call(sub_000E4270, kRa + 11);
        vavodo_call(sub_000E45C0, kRa + 12);
        vavodo_call(sub_000E56C0, kRa + 13);
        vavodo_call(sub_000E4860, kRa + 14);
        if (low_byte(g_eax)) vavodo_call_cdecl(sub_000E4E80, kRa + 15, {rd32(kFrameSeconds)});
    }
    vavodo_call(sub_000E0280, kRa + 16);
    vavodo_set_al(0);
    vavodo_ret();
}

// ecx this; (flags): pops 4. The base vtable back, the record freed when
// bit 0 is set; eax this.
void sub_0007F910() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_0006DF50, 0x0007F911);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, 0x0007F912, {self});
    g_eax = self;
    vavodo_ret(4);
}
