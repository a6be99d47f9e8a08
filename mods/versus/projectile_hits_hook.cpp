// The projectile hit pass: a co-op shot let through a partner skips the pass
// (its return address and two arguments popped, eax as it was); otherwise
// through the extra heroes' hook dispatcher. Under MK_VS_PROJFLIP the
// opponent of a player's projectile counts as a level enemy for the pass, so
// that the game's own projectile hits reach him.
#include "mods/coop_combat/projectile_hits.h"
#include "mods/fixes/hook_wrapper.h"
#include "mods/versus/vs_shots.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kKind = 0x114;
constexpr uint32_t kEnemyKind = 3;

// The character whose kind word the running pass sees changed, and the word
// to put back.
uint32_t s_flipped;   // not per player
uint32_t s_kind_was;  // not per player

void put_kind_back() {
    if (s_flipped) wr32(s_flipped + kKind, s_kind_was);
    s_flipped = 0;
}

// The game's pass, with the kind word put back as soon as it is done.
void pass_then_put_back() {
    sub_000DA180_gen();
    put_kind_back();
}

}  // namespace

void sub_000DA180() {
    if (coop_proj_pass() != 0) {
        vavodo_take_over(g_eax, 8);
        return;
    }
    // A pass the game starts from inside another keeps the outer one's change.
    const uint32_t outer = s_flipped, outer_kind = s_kind_was;
    s_flipped = 0;
    if (mk_getenv("MK_VS_PROJFLIP")) {
        if (const uint32_t foe = mk_vs_proj_foe(g_ecx)) {
            s_flipped = foe;
            s_kind_was = rd32(foe + kKind);
            wr32(foe + kKind, kEnemyKind);
        }
    }
    hook_wrapper<kHookProjectileHits, pass_then_put_back>();
    put_kind_back();  // when the dispatcher answered in place of the pass
    s_flipped = outer;
    s_kind_was = outer_kind;
}
