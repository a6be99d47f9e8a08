// An extra player's context entered for one call of host code: the entry
// and its slot-stack marker (-1, no slot change) are undone together, and a
// marker the full stack could not take is never popped in its place.
#pragma once
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"

struct coop_own_context {
    bool entered = false, pushed = false;
};

inline coop_own_context coop_own_enter() {
    coop_own_context c;
    c.entered = coop_enter_ctx_in() != 0;
    if (c.entered && coop_slot_sp < 8) {
        coop_slot_push(-1);
        c.pushed = true;
    }
    return c;
}

inline void coop_own_leave(const coop_own_context& c) {
    if (c.entered) coop_leave_in();
    if (c.pushed) coop_slot_pop();
}
