// The blade test list, the pending camera effect, the player's name and
// the experience multiplier: an actor put into or taken out of the five
// slots the player's projectiles are tested against, the parameter block
// the camera code copies at its next call, the player character's name
// pushed, and a multiplier that changes nothing.
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kSlots = 5;
const uint32_t kEffectScale = 0x00420618, kEffectVector = 0x00420668;
const uint32_t kEffectCount = 0x00420624, kEffectCap = 0x004205F8, kEffectMode = 0x00420608;
const uint32_t kEffectLast = 0x00420604, kEffectSecondVector = 0x00420638;

uint32_t slot(uint32_t k) { return g_obb_test_slots + 4 * k; }

// Object 1 when it is an actor, else 0.
uint32_t named_actor(CommandFrame& f) {
    RowArgs a;
    if (!f.row("o", a) || a[1] == 0 ||
        (rd32(a[1] + game_object::kClassFlags) & game_object::class_flag::kSceneObject) == 0)
        return 0;
    return a[1];
}

}  // namespace

// (state) 1: actor: into the lowest free slot unless a slot holds it
// already; nothing when all five are taken.
void sub_000AFE10_gen() {
    CommandFrame f(0x000AFE10);
    const uint32_t actor = named_actor(f);
    bool listed = false;
    for (uint32_t k = 0; actor != 0 && k < kSlots; k++) listed = listed || rd32(slot(k)) == actor;
    for (uint32_t k = 0; actor != 0 && !listed && k < kSlots; k++) {
        if (rd32(slot(k)) == 0) {
            wr32(slot(k), actor);
            break;
        }
    }
    f.done(0);
}

// (state) 1: actor: every slot holding it cleared.
void sub_000AFEA0_gen() {
    CommandFrame f(0x000AFEA0);
    const uint32_t actor = named_actor(f);
    for (uint32_t k = 0; actor != 0 && k < kSlots; k++) {
        if (rd32(slot(k)) == actor) wr32(slot(k), 0);
    }
    f.done(0);
}

// (state) 1-11: the pending camera effect's block: a scale, a vector, three
// ints (count, cap, mode), a second vector and a last number.
void sub_000AF8D0() {
    CommandFrame f(0x000AF8D0);
    RowArgs a;
    if (f.row("xxxxiiixxxx", a)) {
        wr32(kEffectScale, a[1]);
        for (uint32_t k = 0; k < 3; k++) wr32(kEffectVector + 4 * k, a[2 + k]);
        wr32(kEffectCount, a[5]);
        wr32(kEffectCap, a[6]);
        wr32(kEffectMode, a[7]);
        wr32(kEffectLast, a[11]);
        for (uint32_t k = 0; k < 3; k++) wr32(kEffectSecondVector + 4 * k, a[8 + k]);
    }
    f.done(0);
}

// (state), no arguments: the player character's name pushed; nothing
// without a player character.
void sub_000AF610_gen() {
    CommandFrame f(0x000AF610);
    if (!f.count_ok(0)) {
        f.done(0);
        return;
    }
    const uint32_t player = rd32(g_player_character);
    if (player == 0) {
        f.no_player();
        f.done(0);
        return;
    }
    f.push_string(rd32(player + 0x18));
    f.done(1);
}

// (state) 1: number: checked, not used.
void sub_000B03D0_gen() {
    CommandFrame f(0x000B03D0);
    f.checks(1, {kTagNumber});
    f.done(0);
}
