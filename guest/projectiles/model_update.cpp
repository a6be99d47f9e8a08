// The projectile's transform and model: the world matrix from the flight
// matrix (spun for the spinning types) at the current position, the rider
// carried at the display point, and the type's model drawn.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kSpinThreshold = 0x001702F8, kPivot = 0x00170620;
constexpr uint32_t kSpinningTypes = 0x00F8F06F, kLastSpinningType = 23;
constexpr uint32_t kOwnerMoves = 0x20000;
constexpr int32_t kAttached = 3;

bool spins(uint32_t type) {
    return type <= kLastSpinningType && ((kSpinningTypes >> type) & 1) != 0;
}

// The type's model drawn with a copy of the world matrix. The model's
// parameters (1, entry D, 0, 0.0, 0.0, 0.0, 1) are pushed first: the
// projectile's slot +0x4C reads them and answers four floats, and they stay
// as the last seven of the draw's fifteen words.
void draw_model(uint32_t p, uint32_t model) {
    const uint32_t mark = g_esp;
    const uint32_t world = vavodo_locals(64, 16);
    guest_copy_words(world, p + game_object::kMatrix, 16);
    const uint32_t tail[7] = {1, rd32(p + kEntryD), 0, 0, 0, 0, 1};
    for (uint32_t i = 7; i-- > 0;) vavodo_push32(tail[i]);
    const uint32_t before = g_esp;
    vavodo_vcall(p, 0x4C, 0x000D4D68);
    g_esp = before;
    const uint32_t v = g_eax;
    const uint32_t head[8] = {p, 0, world, rd32(p + kOpacity), rd32(v), rd32(v + 4), rd32(v + 8), rd32(v + 12)};
    for (uint32_t i = 8; i-- > 0;) vavodo_push32(head[i]);
    g_ecx = model;
    vavodo_call(sub_0003D8A0, 0x000D4D69);
    vavodo_locals_release(mark);
}

}  // namespace

// ecx projectile; three words not read: the world matrix, the rider and the
// model brought up to date. al the dead byte on the early exits.
void sub_000D4D60() {
    const uint32_t p = g_ecx;
    const uint8_t dead = rd8(p + kDead);
    const uint32_t owner = rd32(p + game_object::kHolder);
    if (dead != 0 || (owner != 0 && (rd32(owner + game_object::kFlags) & kOwnerMoves) == 0)) {
        vavodo_set_al(dead);
        return vavodo_ret(12);
    }
    if (static_cast<int32_t>(rd32(p + kState)) != kAttached) {
        const uint32_t mark = g_esp;
        const uint32_t m = vavodo_locals(64, 16);
        guest_copy_words(m, p + kFlightMatrix, 16);
        if (spins(rd32(p + kType)) && rdf(p + kSpinRate) > rdf(kSpinThreshold) && rd8(p + kSpent) != 0) {
            g_ecx = m;
            vavodo_call(sub_0001FED0, 0x000D4D61);
            g_ecx = m;
            vavodo_call_args(sub_0001FF40, 0x000D4D62,
                             {vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + kLength)) * rdf(kPivot))), 0, 0});
            g_ecx = m;
            vavodo_call_args(sub_0002B590, 0x000D4D63,
                             {vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + kLifeClock)) * rdf(p + kSpinRate)))});
            g_ecx = m;
            vavodo_call_args(sub_0008D7C0, 0x000D4D64, {p + kFlightMatrix});
        }
        g_ecx = m;
        vavodo_call_args(sub_0002B840, 0x000D4D65, {p + kCurrent});
        g_ecx = p;
        vavodo_call_args(sub_00097980, 0x000D4D66, {m});
        vavodo_locals_release(mark);
        if (const uint32_t rider = rd32(p + kRider))
            vavodo_vcall_args(rider, 0x28, 0x000D4D67,
                              {rd32(p + kDisplay), rd32(p + kDisplay + 4), rd32(p + kDisplay + 8)});
    }
    if (const uint32_t model = rd32(p + kEntryA)) draw_model(p, model);
    vavodo_ret(12);
}
