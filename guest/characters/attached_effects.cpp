// Attaching an object to a character's body at a key, putting one into a
// body slot, and the helpers the wound, flame, status and burst effects
// share to start, attach and stop their effects.
#include "guest/characters/attached_effects.h"

#include "guest/characters/character.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/effect_object.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kLift = 0x0018AC50;       // f32 added to the height of an attached object
constexpr uint32_t kNoLimitBits = 0xBF800000;  // -1.0f: the start's duration
}  // namespace

namespace attached_effects {

uint32_t key_chunk(uint32_t c, uint32_t chunk, uint32_t* count, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t slot = vavodo_locals(4, 4);
    wr32(slot, 0);
    g_ecx = c;
    vavodo_call_args(sub_00086BC0, ra, {chunk, slot});
    const uint32_t n = rd32(slot);
    vavodo_locals_release(mark);
    *count = n > kMostKeys ? kMostKeys : n;
    return g_eax;
}

uint32_t start_attached(uint32_t c, uint32_t id, uint32_t orientation, uint32_t key, uint32_t ra) {
    vavodo_call_cdecl(sub_0008E470, ra, {id, c + game_object::kPosition, orientation, kNoLimitBits});
    const uint32_t started = g_eax;
    if (started == 0) return 0;
    vavodo_call_cdecl(sub_0008E190, ra + 1, {started});
    const uint32_t node = g_eax;
    const uint32_t object = node ? rd32(node + effect_object::node::kObject) : 0;
    if (object != 0) {
        g_ecx = c;
        vavodo_call_args(sub_00086030, ra + 2, {object, key});
    }
    return started;
}

void stop_attached(uint32_t c, uint32_t id, uint32_t ra) {
    vavodo_call_cdecl(sub_0008E190, ra, {id});
    const uint32_t node = g_eax;
    if (node != 0) {
        const uint32_t object = rd32(node + effect_object::node::kObject);
        if (object != 0) {
            g_ecx = rd32(c + character::kBody);
            vavodo_call_args(sub_000261C0, ra + 1, {object});
        }
    }
    vavodo_call_cdecl(sub_0008E1B0, ra + 2, {id, 1});
}

void give_area_and_owner(uint32_t c, uint32_t object, uint32_t ra) {
    g_ecx = object;
    vavodo_call_args(sub_00097920, ra, {static_cast<uint32_t>(rd8(c + game_object::kArea)), 0});
    vavodo_vcall_args(object, character::slot::kTakeOwner, ra + 1, {c});
}

void move_lifted(uint32_t c, uint32_t object, uint32_t ra) {
    const uint32_t p = c + game_object::kPosition;
    const float z = vavodo_f32(static_cast<double>(rdf(p + 8)) + static_cast<double>(rdf(kLift)));
    vavodo_vcall_args(object, character::slot::kSetPosition, ra, {rd32(p), rd32(p + 4), vavodo_bits(z)});
}

}  // namespace attached_effects

// ecx character; (object, key): the object takes the character's area and
// the character as owner and, when the body's table takes it, stands at the
// character's position lifted by the image's height; al 1 when attached;
// pops 8.
void sub_00086030() {
    const uint32_t c = g_ecx, object = vavodo_arg(0), key = vavodo_arg(1);
    attached_effects::give_area_and_owner(c, object, 0x00086031);
    g_ecx = rd32(c + character::kBody);
    vavodo_call_args(sub_00026140, 0x00086033, {object, key});
    if (static_cast<uint8_t>(g_eax) == 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    attached_effects::move_lifted(c, object, 0x00086034);
    g_eax = 1;
    vavodo_ret(8);
}

// ecx character; (object, key): the object takes the character's area and
// the character as owner, is bound to the body at the key (when the model
// has it) and moved above the character; eax of its set-position
// operation; pops 8.
void sub_00085FB0_gen() {
    const uint32_t c = g_ecx, object = vavodo_arg(0), key = vavodo_arg(1);
    attached_effects::give_area_and_owner(c, object, 0x00085FB1);
    g_ecx = rd32(c + character::kBody);
    vavodo_call_args(sub_000277A0, 0x00085FB3, {object, key});
    attached_effects::move_lifted(c, object, 0x00085FB4);
    vavodo_ret(8);
}
