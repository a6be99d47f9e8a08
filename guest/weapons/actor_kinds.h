// What the small actor kinds of the factories share: the game object built
// as an actor (the Actor table stamped, its combat tracker reset) and the
// flags each constructor sets.
#pragma once
#include <cstdint>

#include "guest/actors/actor_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace actor_kind {

// The game object constructor on `o`, the Actor table, the tracker reset;
// `ra` and `ra + 1` are the two calls' return addresses.
inline void build_actor(uint32_t o, uint32_t ra) {
    g_ecx = o;
    vavodo_call(sub_00097620, ra);
    wr32(o + game_object::kVtable, actors::kActorVtable);
    g_ecx = o + actors::actor::kCombatTracker;
    vavodo_call(sub_000BF8E0, ra + 1);
}

// The kind's class bits set and the constructors' one object flag cleared.
inline void set_actor_flags(uint32_t o, uint32_t class_bits) {
    wr32(o + game_object::kClassFlags, rd32(o + game_object::kClassFlags) | class_bits);
    wr32(o + game_object::kFlags, rd32(o + game_object::kFlags) & ~game_object::flag::kAlwaysTakesEvents);
}

}  // namespace actor_kind
