// The one shape of the hooked game functions: the dispatcher before the
// game's body (which it may answer in place of) and after it.
#pragma once
#include "mods/fixes/hero_hooks.h"

// Fills the record from the guest registers, runs phase 0; when it answered,
// takes eax and esp from the record, else runs `body` (which pops what the
// game's function pops); then phase 1 over the registers as they are now,
// and eax from its record. Nothing else of the record reaches the guest.
void hook_wrap(int id, void (*body)());

template <int Id, void (*Body)()>
void hook_wrapper() {
    hook_wrap(Id, Body);
}

// The results screen's set-up around its body: [esp+4], the screen it was
// entered from, becomes 6 (play) once after a play-level load.
void results_screen_setup(void (*body)());
