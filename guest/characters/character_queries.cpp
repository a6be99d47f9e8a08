// Two small character operations: the same-side test the targeting code
// weighs candidates with, and the state-machine lock flag setter.
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

// ecx character; (other): al 1 when on the same side (role 3 with role 3;
// any other role with roles 1, 2 and 23); pops 4.
void sub_00081C80() {
    const uint32_t mine = rd32(g_ecx + game_object::kKindCode), theirs = rd32(vavodo_arg(0) + game_object::kKindCode);
    bool same;
    if (mine == character::role::kThree) {
        same = theirs == character::role::kThree;
    } else {
        same = theirs == character::role::kOne || theirs == character::role::kTwo ||
               theirs == character::role::kTwentyThree;
    }
    vavodo_set_al(same ? 1 : 0);
    vavodo_ret(4);
}

// ecx character; (value): the lock byte +0x465; al the value; pops 4.
void sub_00082D60_gen() {
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(0));
    wr8(g_ecx + character::kStateLock, value);
    vavodo_set_al(value);
    vavodo_ret(4);
}
