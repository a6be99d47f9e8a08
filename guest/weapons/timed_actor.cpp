// Two actor kinds of the object factories (a timed actor that switches
// itself off once its period has passed, and a plain actor), the eight
// object slots the script commands fill and clear, and the in-place 4x4
// product the projectiles use.
#include "guest/actors/actor_layout.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/actor_kinds.h"
#include "runtime/vavodo.h"

namespace {

using actors::kActorVtable;
constexpr uint32_t kTimedVtable = 0x001746D0;
constexpr uint32_t kEventMask = 0x16C;
constexpr uint32_t kPeriod = 0x174;        // f32
constexpr uint32_t kElapsed = 0x178;       // f32
constexpr uint32_t kTimedClassBits = game_object::class_flag::kActor | game_object::class_flag::kTimedActor;
constexpr uint32_t kPlainClassBits = game_object::class_flag::kActor | game_object::class_flag::kPlainActor;
constexpr uint32_t kActivateSlot = game_object::slot::kActivate;
constexpr uint32_t kSlots = 0x3D4, kSlotCount = 8;

}  // namespace

// ecx new object: the timed actor, period and elapsed time 0; eax this;
// pops 0.
void sub_0008E040() {
    const uint32_t o = g_ecx;
    actor_kind::build_actor(o, 0x0008E041);
    wr32(o + kEventMask, 0);
    wr32(o + kElapsed, 0);
    wr32(o + kPeriod, 0);
    actor_kind::set_actor_flags(o, kTimedClassBits);
    wr32(o + game_object::kVtable, kTimedVtable);
    g_eax = o;
    vavodo_ret();
}

// ecx timed actor: switched on, its time restarted; pops 0.
void sub_0008E0A0() {
    const uint32_t o = g_ecx;
    vavodo_vcall_args(o, kActivateSlot, 0x0008E0A1, {1});
    wr32(o + kElapsed, 0);
    vavodo_ret();
}

// ecx timed actor; (f32 time step): while running its time advances; once
// past the period it switches itself off (the activate slot, told 0 in the
// argument word, returns for it); pops 4.
void sub_0008E0C0() {
    const uint32_t o = g_ecx;
    if ((rd32(o + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
        game_object::flag::kActiveAndTriggerable) {
        vavodo_ret(4);
        return;
    }
    const double sum = static_cast<double>(rdf(o + kElapsed)) + vavodo_argf(0);
    wrf(o + kElapsed, vavodo_f32(sum));
    if (sum > rdf(o + kPeriod)) {
        vavodo_set_arg(0, 0);
        vavodo_vjump(o, kActivateSlot);
        return;
    }
    vavodo_ret(4);
}

// ecx new object: the plain actor; eax this; pops 0.
void sub_0008E100() {
    const uint32_t o = g_ecx;
    actor_kind::build_actor(o, 0x0008E101);
    actor_kind::set_actor_flags(o, kPlainClassBits);
    wr32(o + kEventMask, 0);
    wr32(o + game_object::kVtable, kActorVtable);
    g_eax = o;
    vavodo_ret();
}

// ecx object with slots; (object): stored in the first empty slot, eax 1;
// eax 0 when all eight are taken; pops 4.
void sub_0008D750() {
    const uint32_t o = g_ecx, object = vavodo_arg(0);
    g_eax = 0;
    for (uint32_t k = 0; k < kSlotCount; k++) {
        if (rd32(o + kSlots + 4 * k) == 0) {
            wr32(o + kSlots + 4 * k, object);
            g_eax = 1;
            break;
        }
    }
    vavodo_ret(4);
}

// ecx object with slots; (object): the first slot holding an object of the
// same id cleared, eax 1; eax 0 when none does; pops 4.
void sub_0008D780() {
    const uint32_t o = g_ecx, id = rd32(vavodo_arg(0) + game_object::kId);
    g_eax = 0;
    for (uint32_t k = 0; k < kSlotCount; k++) {
        const uint32_t held = rd32(o + kSlots + 4 * k);
        if (held != 0 && rd32(held + game_object::kId) == id) {
            wr32(o + kSlots + 4 * k, 0);
            g_eax = 1;
            break;
        }
    }
    vavodo_ret(4);
}

// ecx 4x4 matrix; (matrix): this = this x matrix through a temporary;
// pops 4.
void sub_0008D7C0() {
    const uint32_t m = g_ecx, other = vavodo_arg(0);
    const uint32_t mark = g_esp, product = vavodo_locals(64, 16);
    vavodo_call_args(sub_000FF246, 0x0008D7C1, {product, m, other});
    for (uint32_t i = 0; i < 64; i += 4) wr32(m + i, rd32(product + i));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
