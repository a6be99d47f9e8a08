// The level-select screen object: its constructor.
#include "guest/screens/level_select.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

// ecx this; eax this. The screen base in place, the screen's vtable, then
// both lists reset.
void sub_000746F0() {
    using Base = text::FrontEndScreen;
    using S = LevelSelectScreen;
    const uint32_t self = g_ecx;
    wr32(self + Base::kVtable, Base::kBaseVtable);
    wr32(self + Base::kNextScreen, 0);
    wr32(self + Base::kWord, 0);
    wr8(self + Base::kByte, 0);
    wr32(self + Base::kVtable, S::kVtable);
    g_ecx = self + S::kFirstList;
    vavodo_call(sub_000D0450, 0x000746F1);
    g_ecx = self + S::kSecondList;
    vavodo_call(sub_000D0450, 0x000746F2);
    g_eax = self;
    vavodo_ret();
}
