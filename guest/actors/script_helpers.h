// What the actor script helpers share: the components they find inside an
// actor, the kind handlers they read from the pool's table, and the one
// shape of a helper that forwards its arguments to a component's routine.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/message_pool.h"
#include "runtime/vavodo.h"

namespace actors::script_helper {

inline uint32_t tracker_of(uint32_t a) {
    return a + actor::kCombatTracker;
}
inline uint32_t input_of(uint32_t a) {
    return a + input::kInActor;
}
inline uint32_t brain_of(uint32_t a) {
    return rd32(a + brain::kInActor);
}

// The handler of kind k, or 0 (logged once): a handler whose allocation
// failed at level start leaves its entry 0, and nothing may use it.
inline uint32_t handler_of_kind(uint32_t k) {
    const uint32_t h = rd32(pool::handler_entry(k));
    if (!h) VAVODO_LOG_ONCE("[ACTOR] kind %u has no handler\n", k);
    return h;
}

// The guest address of stack argument k at the helper's entry.
inline uint32_t arg_address(uint32_t k) {
    return g_esp + 4 + 4 * k;
}

// Calls f with ecx and the arguments, then returns popping the helper's own.
inline void forward(vavodo_fn f, uint32_t ecx, uint32_t return_address, std::initializer_list<uint32_t> args,
                    uint32_t pops) {
    g_ecx = ecx;
    vavodo_call_args(f, return_address, args);
    vavodo_ret(pops);
}

// Continues in f with the handler of kind k in ecx and the caller's
// arguments in place; without the handler returns as f would (eax 0).
inline void pass_to_handler(uint32_t k, vavodo_fn f, uint32_t pops) {
    const uint32_t h = handler_of_kind(k);
    if (!h) {
        g_eax = 0;
        vavodo_ret(pops);
        return;
    }
    g_ecx = h;
    vavodo_jump(f);
}

// (object): the object's slot +0x30 with the helper's own argument
// replaced by `on`; the slot pops it and returns to the helper's caller.
inline void activate(uint32_t on) {
    const uint32_t object = vavodo_arg(0);
    wr32(arg_address(0), on);
    vavodo_vjump(object, 0x30);
}

}  // namespace actors::script_helper
