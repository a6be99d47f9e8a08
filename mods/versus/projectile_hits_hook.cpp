// The projectile hit pass: a co-op shot let through a partner skips the pass
// (its return address and two arguments popped, eax as it was); otherwise
// through the extra heroes' hook dispatcher.
#include "mods/coop_combat/projectile_hits.h"
#include "mods/fixes/hook_wrapper.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

void sub_000DA180() {
    if (coop_proj_pass() != 0) {
        vavodo_take_over(g_eax, 8);
        return;
    }
    hook_wrapper<kHookProjectileHits, sub_000DA180_gen>();
}
