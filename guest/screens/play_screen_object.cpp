// The play screen object: its constructor and destructors, the one-time
// init that reads three debug tweaks, and leaving the pause.
#include "guest/screens/play_screen.h"
#include "guest/screens/screen_tweak.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;
using Base = text::FrontEndScreen;

constexpr uint32_t kConstructHandler = 0x001082A3, kDestroyHandler = 0x00108278;
constexpr uint32_t kHudTweak = 0x00173FB0, kRenderModeTweak = 0x00173FA8, kDebugTweak = 0x00173F9C;
constexpr uint32_t kDebugValueName = 0x00173F88, kDebugByte = 0x001B0BFD, kPauseSoundState = 0x00435FB8;
constexpr uint32_t kLists[] = {P::kPauseList, P::kConfirmList, P::kEndList};

// The destructor's steps on this; the record stays linked while the scene goes.
void destroy(uint32_t self, uint32_t ra) {
    const uint32_t record = vavodo_seh_link(kDestroyHandler, 0);
    wr32(self, P::kVtable);
    g_ecx = self + P::kScene;
    vavodo_call(sub_000F2C00, ra);
    vavodo_seh_state(record, 0xFFFFFFFF);
    wr32(self, Base::kBaseVtable);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
}

}  // namespace

// ecx this; eax this. The base, the vtable, the scene, then the three lists.
void sub_0007C2B0() {
    const uint32_t self = g_ecx;
    const uint32_t record = vavodo_seh_link(kConstructHandler, 0xFFFFFFFF);
    vavodo_call(sub_0006DE80, 0x0007C2B1);
    vavodo_seh_state(record, 0);
    wr32(self, P::kVtable);
    g_ecx = self + P::kScene;
    vavodo_call(sub_000F2B60, 0x0007C2B2);
    vavodo_seh_state(record, 1);
    for (uint32_t i = 0; i < 3; i++) {
        g_ecx = self + kLists[i];
        vavodo_call(sub_000D0450, 0x0007C2B3 + i);
    }
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    g_eax = self;
    vavodo_ret();
}

// ecx this: the scene destroyed between the two vtables.
void sub_0007B5B0() {
    destroy(g_ecx, 0x0007B5B1);
    vavodo_ret();
}

// ecx this; (flags): the destructor, freed when bit 0 is set; eax this.
void sub_0007C320() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    destroy(self, 0x0007C321);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, 0x0007C322, {self});
    g_eax = self;
    vavodo_ret(4);
}

// ecx this: the debug bytes from their tweaks, the fade idle, the pause
// screen's sound state cleared.
void sub_0007B600() {
    const uint32_t self = g_ecx;
    wr8(self + P::kHudHidden, 0);
    wr8(self + P::kSkipRenderMode, 0);
    wr32(self + P::kFade + ScreenFade::kState, 0);
    if (const uint32_t t = tweak(kHudTweak, 0x0007B601)) wr8(self + P::kHudHidden, rd32(t) != 0);
    if (const uint32_t t = tweak(kRenderModeTweak, 0x0007B603)) wr8(self + P::kSkipRenderMode, rd32(t) != 0);
    if (const uint32_t t = tweak(kDebugTweak, 0x0007B605)) {
        wr8(kDebugByte, rd32(t) != 0);
        vavodo_call_cdecl(sub_000E4E00, 0x0007B607, {kDebugValueName, kDebugByte});
    }
    wr8(kPauseSoundState, 0);
    vavodo_ret();
}

// ecx this: sounds updated, both lists hidden, one frame step so the time
// paused is not counted, then unpaused.
void sub_0007B850() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000C35C0, 0x0007B851);
    wr8(self + P::kPauseShown, 0);
    wr8(self + P::kConfirmShown, 0);
    vavodo_call(sub_000E35F0, 0x0007B852);
    wr8(self + P::kPaused, 0);
    vavodo_ret();
}
