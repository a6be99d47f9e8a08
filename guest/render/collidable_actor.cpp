// The collidable object's constructor, its position setter and its one
// trivial virtual method.
#include "guest/actors/actor_layout.h"
#include "guest/render/collidable.h"
#include "runtime/vavodo.h"

using namespace render::collidable;

// ecx this: builds the base, then the collision fields: category 0, radius
// 0, group mask 7; flag word with 0x80000 and 0x10 cleared, 0xD60 set.
// eax = this.
void sub_000DE660() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_00097620, 0x000DE661);
    wr32(self + game_object::kVtable, actors::kActorVtable);
    g_ecx = self + actors::actor::kCombatTracker;
    vavodo_call(sub_000BF8E0, 0x000DE662);
    wr32(self + game_object::kFlags, rd32(self + game_object::kFlags) & ~game_object::flag::kAlwaysTakesEvents);
    wr32(self + game_object::kClassFlags, rd32(self + game_object::kClassFlags) | game_object::class_flag::kActor);
    wr32(self + kCleared16C, 0);
    wr32(self + game_object::kVtable, kCollidableVtable);
    g_ecx = self + kSweepRecord;
    vavodo_call(sub_0006AEE0, 0x000DE663);
    wr32(self + game_object::kClassFlags,
         rd32(self + game_object::kClassFlags) | game_object::class_flag::kSceneObject);
    wr32(self + kCategory, 0);
    wr32(self + kRadius, 0);
    wr32(self + kCleared2B0, 0);
    wr32(self + game_object::kFlags,
         (rd32(self + game_object::kFlags) & ~game_object::flag::kStepped) | kConstructorFlagsSet);
    wr32(self + kWord2B4, kInitialWord2B4);
    wr32(self + kGroupMask, kInitialGroupMask);
    g_eax = self;
    vavodo_ret();
}

// ecx this; (x, y, z): the object's position setter, then its moved hook
// (virtual slot +0x6C). eax as the hook leaves it; pops 12.
void sub_000DE630_gen() {
    const uint32_t self = g_ecx;
    g_ecx = self;
    vavodo_call_args(sub_000977A0, 0x000DE631, {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2)});
    const uint32_t esp = g_esp;
    vavodo_vcall(self, kSlotMoved, 0x000DE632);
    g_esp = esp;
    vavodo_ret(12);
}

// (unused): al = 0; pops 4.
void sub_000DE700_gen() {
    vavodo_set_al(0);
    vavodo_ret(4);
}
