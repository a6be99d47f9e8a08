// Where a character aims: the player's target point, or its brain target's
// first body part (and whether it is within reach on the plane), a marker's
// record point, or an object's position.
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kReach = 0x001705A4;  // f32, squared plane distance
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kMarkerSlot = 0x84, kMarkerPoint = 0xE0;
constexpr uint32_t kOne = 0x3F800000;

// The origin of the body's first part record into out; 1 within reach of
// the character, 0 beyond it; nothing written and 0 without a part.
bool body_point(uint32_t c, uint32_t body, uint32_t out) {
    g_ecx = body;
    vavodo_call(sub_00026640, 0x00081CC3);
    const uint32_t mark = g_esp;
    const uint32_t point = vavodo_locals(32, 16), origin = point + 16, count = origin + 12;
    wr32(count, 0);
    g_ecx = g_eax;
    vavodo_call_args(sub_00025540, 0x00081CC4, {count});
    bool near = false;
    if (g_eax != 0) {
        g_ecx = body;
        vavodo_call_args(sub_00026650, 0x00081CC5, {0});
        const uint32_t part = g_eax;
        guest_words::put4(origin, 0, 0, 0, kOne);
        g_ecx = part;
        vavodo_call_args(sub_0002F710, 0x00081CC6, {point, origin});
        g_ecx = out;
        vavodo_call_args(sub_00018160, 0x00081CC7, {point});
        vavodo_call_cdecl(sub_0007F9E0, 0x00081CC8, {c + game_object::kPosition, out});
        near = !(vavodo_fpop() > f(kReach));
    }
    vavodo_locals_release(mark);
    return near;
}
}  // namespace

// ecx character; (out): al 1 when a point was written (a body point only
// within reach), 0 without a target; pops 4.
void sub_00081CC0() {
    const uint32_t c = g_ecx, out = vavodo_arg(0);
    if (c == rd32(player_state::kPlayer)) {
        vavodo_call_cdecl(sub_0009B170, 0x00081CC1, {out});
        vavodo_ret(4);
        return;
    }
    const uint32_t t = rd32(rd32(c + character::kBrain) + kBrainTarget);
    bool written = false;
    if (t != 0) {
        const uint32_t flags = rd32(t + game_object::kClassFlags);
        const uint32_t body = rd32(t + character::kBody);
        if ((flags & game_object::class_flag::kCharacterBase) && body != 0) {
            written = body_point(c, body, out);
        } else if (flags & game_object::class_flag::kSceneObject) {
            uint32_t zyx[3];
            for (uint32_t k = 0; k < 3; k++) {
                vavodo_vcall(t, kMarkerSlot, 0x00081CC9 + k);
                zyx[k] = rd32(g_eax + kMarkerPoint + 8 - 4 * k);
            }
            guest_words::put4(out, zyx[2], zyx[1], zyx[0], kOne);
            written = true;
        } else {
            const uint32_t p = t + game_object::kPosition;
            guest_words::put4(out, rd32(p), rd32(p + 4), rd32(p + 8), kOne);
            written = true;
        }
    }
    vavodo_set_al(written ? 1 : 0);
    vavodo_ret(4);
}
