// The point the player aims at: a fixed point a script set, the brain's
// target (a character's first body part, a marker's record point or an
// object's position), or else the nearest awake trigger object whose own
// radius holds the player.
#include <cmath>

#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace player_controls;
using guest_words::f;

namespace {
constexpr uint32_t kDatabase = 0x008D2484;
constexpr uint32_t kReach = 0x001705A4;       // f32, squared plane distance
constexpr uint32_t kMarkerSlot = 0x84;        // the record whose +0xE0.. is the point
constexpr uint32_t kMarkerPoint = 0xE0;
constexpr uint32_t kTriggerMask = 16;
constexpr uint32_t kRadius = 0x170;           // f32
constexpr uint32_t kQualifies = game_object::flag::kActive | game_object::flag::kAreaAwake |
                                game_object::flag::kTriggerable;
constexpr uint32_t kOne = 0x3F800000;

void put_point(uint32_t out, uint32_t x, uint32_t y, uint32_t z) { guest_words::put4(out, x, y, z, kOne); }

// The origin of the body's first part record; 1 when the player is within
// reach of it on the plane, 0 beyond it or when the model has no part.
bool body_point(uint32_t body, uint32_t out) {
    g_ecx = body;
    vavodo_call(sub_00026640, 0x0009B174);
    const uint32_t mark = g_esp;
    const uint32_t count = vavodo_locals(16, 4), origin = count + 4;
    wr32(count, 0);
    g_ecx = g_eax;
    vavodo_call_args(sub_00025540, 0x0009B175, {count});
    bool near = false;
    if (g_eax != 0 && rd16(count) != 0) {
        g_ecx = body;
        vavodo_call_args(sub_00026650, 0x0009B176, {0});
        const uint32_t part = g_eax;
        wr32(origin, 0);
        wr32(origin + 4, 0);
        wr32(origin + 8, 0);
        g_ecx = part;
        vavodo_call_args(sub_0002F710, 0x0009B177, {out, origin});
        vavodo_call_cdecl(sub_0007F9E0, 0x0009B178, {rd32(player_state::kPlayer) + game_object::kPosition, out});
        near = !(vavodo_fpop() > f(kReach));
    }
    vavodo_locals_release(mark);
    return near;
}

bool nearest_trigger(uint32_t out) {
    const uint32_t player = rd32(player_state::kPlayer);
    const uint32_t p = player + game_object::kPosition;
    const uint32_t mark = g_esp;
    const uint32_t it = vavodo_locals(16, 4);
    wr32(it, rd32(kDatabase));
    g_ecx = it;
    vavodo_call_args(sub_00019970, 0x0009B179, {kTriggerMask});
    double best = 1e12;
    uint32_t nearest = 0;
    for (uint32_t o = rd32(it + 4); o;) {
        if ((rd32(o + game_object::kFlags) & kQualifies) == kQualifies) {
            double sum = 0.0;
            for (uint32_t k = 0; k < 12; k += 4) {
                const double d = vavodo_f32(f(o + game_object::kPosition + k) - f(p + k));
                sum += d * d;
            }
            const double distance = std::sqrt(sum);
            if (distance < f(o + kRadius) && distance < best) {
                best = distance;
                nearest = o;
            }
        }
        g_ecx = rd32(it);
        vavodo_call_args(sub_000196D0, 0x0009B17A, {o, rd32(it + 12), it + 8});
        o = g_eax;
        wr32(it + 4, o);
    }
    vavodo_locals_release(mark);
    if (nearest == 0) return false;
    const uint32_t q = nearest + game_object::kPosition;
    put_point(out, rd32(q), rd32(q + 4), rd32(q + 8));
    return true;
}
}  // namespace

// (out): al 1 when a point was written (a body point only when within
// reach); pops 0.
void sub_0009B170() {
    const uint32_t out = vavodo_arg(0);
    bool written = true;
    if (rd8(kFixedTarget) != 0) {
        put_point(out, rd32(kFixedX), rd32(kFixedY), rd32(kFixedZ));
    } else if (const uint32_t t = rd32(rd32(kBrain) + kBrainTarget); t != 0) {
        const uint32_t flags = rd32(t + game_object::kClassFlags);
        if (!(flags & game_object::class_flag::kCharacterBase) && (flags & game_object::class_flag::kSceneObject)) {
            uint32_t xyz[3];
            for (uint32_t k = 0; k < 3; k++) {
                vavodo_vcall(t, kMarkerSlot, 0x0009B171 + k);
                xyz[k] = rd32(g_eax + kMarkerPoint + 4 * k);
            }
            put_point(out, xyz[0], xyz[1], xyz[2]);
        } else if (!(flags & game_object::class_flag::kCharacterBase)) {
            const uint32_t q = t + game_object::kPosition;
            put_point(out, rd32(q), rd32(q + 4), rd32(q + 8));
        } else {
            const uint32_t body = rd32(t + character::kBody);
            written = body != 0 && body_point(body, out);
        }
    } else {
        const uint32_t player = rd32(player_state::kPlayer);
        written = !(rd32(player + character::kCharFlags) & kWalkOn) && nearest_trigger(out);
    }
    vavodo_set_al(written ? 1 : 0);
    vavodo_ret();
}
