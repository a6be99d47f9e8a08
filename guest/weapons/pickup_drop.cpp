// Dropping a pooled pickup where an enemy or a prop died, and setting a
// pickup up for a kind at a point: its kind resources, gain amounts, static
// and animated models and lifetime.
#include "guest/objects/cast_actor.h"
#include "guest/weapons/pickup.h"

#include "runtime/vavodo.h"

using namespace pickup;

namespace {
const uint32_t kReachRadiusBits = 0x40800000;  // 4.0f
const uint32_t kReachHeightBits = 0x40C00000;  // 6.0f

// The lifetime of the kind, as the x87 value the routine leaves, in float.
uint32_t lifetime_of(uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_0008EE60, ra, {kind});
    return vavodo_bits(vavodo_f32(vavodo_fpop()));
}

// Model argument: the resource's second word, 0 without a resource.
uint32_t past_header(uint32_t resource) { return resource != 0 ? resource + 4 : 0; }
}  // namespace

// (point A, point B, kind): a pooled pickup of the kind set up at B, placed
// at A, shown and put into bucket 14 and the world; eax 0 when no node
// could be taken; the caller pops.
void sub_0008F2E0_gen() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), kind = vavodo_arg(2);
    vavodo_call_cdecl(sub_0008F180, 0x0008F2E1, {kind});
    const uint32_t n = g_eax;
    if (n == 0) {
        vavodo_ret();
        return;
    }
    wr32(n + node::kDropWord, rd32(kDropWord));
    const uint32_t p = rd32(n + node::kPickup);
    if (p == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = p;
    vavodo_call_args(sub_0008F410, 0x0008F2E2, {a, b, kind});
    vavodo_vcall_args(p, game_object::slot::kSetPosition, 0x0008F2E3, {rd32(a), rd32(a + 4), rd32(a + 8)});
    vavodo_vcall_args(p, game_object::slot::kSetRotation, 0x0008F2E4, {0, 0, 0});
    vavodo_vcall(p, slot::kPlaced, 0x0008F2E5);
    wr32(p + kLifetime, lifetime_of(kind, 0x0008F2E6));
    g_ecx = p;
    vavodo_call(sub_0008F640, 0x0008F2E7);
    cast_actor::register_in_bucket(p, kKindCode, 0x0008F2E8);
    vavodo_call_cdecl(sub_00042ED0, 0x0008F2EA, {p});
    g_eax = n;
    vavodo_ret();
}

// ecx pickup; (unread, point, kind): set up for the kind at the point;
// pops 12.
void sub_0008F410_gen() {
    const uint32_t p = g_ecx, point = vavodo_arg(1), kind = vavodo_arg(2);
    wr32(p + kFlags, rd32(p + kFlags) & ~flag::kTaken);
    vavodo_vcall_args(p, game_object::slot::kSetPosition, 0x0008F411,
                      {rd32(point), rd32(point + 4), rd32(point + 8)});
    wr32(p + kKind, kind);
    wr32(p + kAge, 0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(p + kHome + i, rd32(point + i));
    wr32(p + kReachRadius, kReachRadiusBits);
    wr32(p + kReachHeight, kReachHeightBits);
    vavodo_vcall(p, slot::kPlaced, 0x0008F412);
    const vavodo_fn getters[] = {sub_0008EFB0, sub_0008EFD0, sub_0008EFF0, sub_0008F010, sub_0008F030};
    const uint32_t fields[] = {kResourceA, kResourceB, kResourceC, kResourceD, kGlowId};
    for (uint32_t i = 0; i < 5; i++) {
        vavodo_call_cdecl(getters[i], 0x0008F413 + i, {kind});
        wr32(p + fields[i], g_eax);
    }
    wr32(p + kModelExtra, 0);
    wr32(p + kStaticModel, 0);
    vavodo_call_cdecl(sub_0006D420, 0x0008F418, {0});
    const uint32_t gains = g_eax;
    if (gains != 0) {
        for (uint32_t i = 0; i < kGainWords; i++) wr32(p + kGains + 4 * i, rd32(gains + kGainSource + 4 * i));
    } else {
        VAVODO_LOG_ONCE("[PICKUP] no gain record\n");
    }
    const uint32_t resource_a = rd32(p + kResourceA);
    if (resource_a != 0) wr32(p + kStaticModel, rd32(resource_a + kResourceModel));
    if (rd32(p + kResourceB) != 0 && rd32(p + kResourceC) != 0) {
        vavodo_call_cdecl(sub_000E6B50, 0x0008F419, {kModelNodeBytes});
        if (g_eax == 0) {
            wr32(p + kAnimatedModel, 0);
            vavodo_ret(12);
            return;
        }
        g_ecx = g_eax;
        vavodo_call(sub_00026A30, 0x0008F41A);
        const uint32_t model = g_eax;
        wr32(p + kAnimatedModel, model);
        g_ecx = model;
        vavodo_call_args(sub_00025980, 0x0008F41B,
                         {rd32(p + kResourceC), rd32(p + kResourceB), past_header(rd32(p + kResourceD)),
                          past_header(rd32(p + kModelExtra)), 0});
        wr32(model, p);
        const uint32_t at = p + game_object::kPosition;
        g_ecx = model;
        vavodo_call_args(sub_00025DC0, 0x0008F41C, {rd32(at), rd32(at + 4), rd32(at + 8)});
        const float angle = vavodo_f32(static_cast<double>(rdf(p + game_object::kAngles + 8)) +
                                       static_cast<double>(rdf(kModelAngle)));
        g_ecx = model;
        vavodo_call_args(sub_00025E50, 0x0008F41D, {vavodo_bits(angle)});
    }
    wr32(p + kGlowHandle, 0);
    wr32(p + kFlags, rd32(p + kFlags) & ~flag::kFinished);
    wr32(p + game_object::kFlags, rd32(p + game_object::kFlags) | game_object::flag::kDrawn);
    wr32(p + kLifetime, lifetime_of(rd32(p + kKind), 0x0008F41E));
    vavodo_ret(12);
}
