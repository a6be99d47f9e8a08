// The weapon-owner wrappers: 23 guest methods of the weapon class read the
// player's globals, so a method on an extra player's weapon copy runs in its
// owner's context. They differ from the player-context wrappers: the entry
// counts the method per weapon kind and sets the weapon phase, only the live
// slot's copies are entered, and no method hooks or probe counters run.
// Game thread only.
#include "mods/coop/coop_weapon_wrap.h"

#include <cstdint>

#include "mods/coop/coop_context.h"
#include "runtime/vavodo.h"

void coop_weapon_call(uint32_t fn, void (*body)()) {
    const int entered = mk_coop_enter_weapon2(g_ecx, fn);
    body();
    // The weapon update's phase ends with it, entered or not.
    mk_coop_weapon_post(fn);
    if (entered) mk_coop_leave();
}

void sub_000524D0() { coop_weapon_wrap<0x000524D0, sub_000524D0_gen>(); }
void sub_00061270() { coop_weapon_wrap<0x00061270, sub_00061270_gen>(); }
void sub_0008CB30() { coop_weapon_wrap<0x0008CB30, sub_0008CB30_gen>(); }
void sub_0008FF50() { coop_weapon_wrap<0x0008FF50, sub_0008FF50_gen>(); }
void sub_0008FF80() { coop_weapon_wrap<0x0008FF80, sub_0008FF80_gen>(); }
void sub_0008FFA0() { coop_weapon_wrap<0x0008FFA0, sub_0008FFA0_gen>(); }
void sub_0008FFC0() { coop_weapon_wrap<0x0008FFC0, sub_0008FFC0_gen>(); }
void sub_0008FFD0() { coop_weapon_wrap<0x0008FFD0, sub_0008FFD0_gen>(); }
void sub_0008FFE0() { coop_weapon_wrap<0x0008FFE0, sub_0008FFE0_gen>(); }
void sub_00090240() { coop_weapon_wrap<0x00090240, sub_00090240_gen>(); }
void sub_000905D0() { coop_weapon_wrap<0x000905D0, sub_000905D0_gen>(); }
void sub_000909E0() { coop_weapon_wrap<0x000909E0, sub_000909E0_gen>(); }
void sub_00090B10() { coop_weapon_wrap<0x00090B10, sub_00090B10_gen>(); }
void sub_00090B70() { coop_weapon_wrap<0x00090B70, sub_00090B70_gen>(); }
void sub_00090B90() { coop_weapon_wrap<0x00090B90, sub_00090B90_gen>(); }
void sub_00090BB0() { coop_weapon_wrap<0x00090BB0, sub_00090BB0_gen>(); }
void sub_00090BC0() { coop_weapon_wrap<0x00090BC0, sub_00090BC0_gen>(); }
void sub_00090C00() { coop_weapon_wrap<0x00090C00, sub_00090C00_gen>(); }
void sub_00090C10() { coop_weapon_wrap<0x00090C10, sub_00090C10_gen>(); }
void sub_00090EB0() { coop_weapon_wrap<0x00090EB0, sub_00090EB0_gen>(); }
void sub_00091200() { coop_weapon_wrap<0x00091200, sub_00091200_gen>(); }
void sub_00091BA0() { coop_weapon_wrap<0x00091BA0, sub_00091BA0_gen>(); }
void sub_00091FD0() { coop_weapon_wrap<0x00091FD0, sub_00091FD0_gen>(); }
