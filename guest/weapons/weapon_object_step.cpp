// The weapon object's per-frame step (world area and record, zone, combat
// record, the animated model or hazard damage, the expiry fade, relighting,
// the end-of-step slots) and its placement: set position, the ground colour
// under a point, and the moved notification that runs the trigger tests.
#include "guest/actors/actor_layout.h"
#include "guest/weapons/weapon_object.h"

#include "guest/weapons/entity_ground_sample.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {

constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kHazardDamageKind = 16;
constexpr uint32_t kSetAreaVisible = slot::kVisibility;  // one byte word; pops 4

void zero(uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) wr32(at + i, 0);
}

void store4(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

// The sample's outputs as the ground routines fill them: the colour, the
// sample's word, its second result and a further word.
struct SampleOutputs {
    uint32_t colour, word, second, further;
};

SampleOutputs sample_outputs() {
    SampleOutputs s{vavodo_locals(16, 16), vavodo_locals(4, 4), vavodo_locals(64, 16), vavodo_locals(4, 4)};
    zero(s.colour, 16);
    zero(s.word, 4);
    zero(s.second, 64);
    zero(s.further, 4);
    return s;
}

// Slot +0x44 with the colour, then slot +0x48 with the other outputs.
void apply_sample(uint32_t o, const SampleOutputs& s, uint32_t ra) {
    vavodo_vcall_args(o, slot::kApplyColour, ra, {s.colour});
    vavodo_vcall_args(o, slot::kApplySample, ra + 1, {s.word, s.second, s.further});
}

void set_position_from(uint32_t o, uint32_t point, uint32_t ra) {
    g_ecx = o;
    vavodo_call_args(sub_000181C0, ra, {point});
}

}  // namespace

// ecx object; (p): the collision probe below p gives the colour of the
// ground there (white where the sample says so), applied through slots
// +0x44 and +0x48; pops 4.
void sub_00090F60() {
    const uint32_t o = g_ecx, p = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const SampleOutputs out = sample_outputs();
    if (entity::probe_sample(p, out.colour, out.word, out.second, out.further, 0x00090F61) &&
        (rd32(out.word) != 0 || rd8(out.further) != 0))
        store4(out.colour, 1.0f, 1.0f, 1.0f, 1.0f);
    apply_sample(o, out, 0x00090F64);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// The second name of the ground colour.
void sub_00091D30() {
    vavodo_jump(sub_00090F60);
}

// ecx object; (x, y, z): the base set position, then on a level that is not
// the front end the ground colour and the model's position; pops 12.
void sub_00091BA0_gen() {
    const uint32_t o = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    vavodo_call_args(sub_000DE630, 0x00091BA1, {x, y, z});
    vavodo_call(sub_000D27E0, 0x00091BA2);
    if ((g_eax & 0xFF) == 0) {
        g_ecx = o;
        vavodo_call_args(sub_00090F60, 0x00091BA3, {o + game_object::kPosition});
        const uint32_t node = rd32(o + kModelNode);
        if (node != 0) {
            g_ecx = node;
            vavodo_call_args(sub_00025DC0, 0x00091BA4, {x, y, z});
        }
    }
    vavodo_ret(12);
}

// ecx object: a shown object that moved since its last known position runs
// the trigger tests along the move with its own kind's bit; pops 0.
void sub_00090EB0_gen() {
    const uint32_t o = g_ecx;
    if ((rd32(o + game_object::kFlags) & game_object::flag::kActive) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t last = vavodo_locals(16, 16), now = vavodo_locals(16, 16);
    vavodo_vcall(o, slot::kLastPosition, 0x00090EB1);
    const uint32_t q = g_eax;
    for (uint32_t i = 0; i < 16; i += 4) {
        wr32(last + i, rd32(q + i));
        wr32(now + i, rd32(o + game_object::kPosition + i));
    }
    if (rd32(o + game_object::kFlags) & game_object::flag::kAreaAwake) {
        g_ecx = last;
        vavodo_call_args(sub_0007F980, 0x00090EB2, {now});
        if (g_eax != 0)
            vavodo_call_cdecl(sub_00093B10, 0x00090EB3, {o, now, last, 1u << (rd32(o + game_object::kKindCode) & 31)});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// ecx object; (t, the frame time): the per-frame step; pops 4.
void sub_00090240_gen() {
    const uint32_t o = g_ecx, t_slot = g_esp + 4;
    if (rd32(o + game_object::kKindCode) == kRoleWithoutWorldRecord) {
        vavodo_ret(4);
        return;
    }
    const uint32_t entry_flags = rd32(o + game_object::kFlags);
    wr32(o + game_object::kFlags, entry_flags & ~game_object::flag::kClearedByStep);
    vavodo_call_cdecl(sub_000434B0, 0x00090241, {rd8(o + game_object::kArea)});
    const uint32_t placed = (g_eax & 1) ? game_object::flag::kAreaAwake : 0;
    wr32(o + game_object::kFlags, (rd32(o + game_object::kFlags) & ~game_object::flag::kAreaAwake) | placed);
    const uint32_t mark = g_esp;
    const uint32_t byte = vavodo_locals(4, 4);
    if (entry_flags & game_object::flag::kActive) {
        wr32(byte, 0);
        vavodo_call_cdecl(sub_00042F40, 0x00090242, {o, byte, 0});
        wr32(o + game_object::kWorldRecord, g_eax);
        vavodo_vcall_args(o, kSetAreaVisible, 0x00090243, {rd8(byte)});
    }
    const uint32_t carrier = rd32(o + game_object::kHolder);
    const uint32_t watched =
        carrier ? game_object::flag::kAreaAwake | game_object::flag::kActive : game_object::flag::kAwake;
    if ((rd32((carrier ? carrier : o) + game_object::kFlags) & watched) != watched) {
        vavodo_locals_release(mark);
        vavodo_ret(4);
        return;
    }
    if (rd32(o + game_object::kKindCode) == kRoleWithZone) {
        g_ecx = o;
        vavodo_call(sub_0005AAD0, 0x00090244);
        if (g_eax & 0xFF) {
            g_ecx = kZoneTable;
            vavodo_call_args(sub_0005CC70, 0x00090245, {rd32(o + kZoneIndex)});
            if (g_eax != 0) {
                g_ecx = g_eax;
                vavodo_call_args(sub_0005D630, 0x00090246,
                                 {o + actors::actor::kCombatTracker + 0x10, o + game_object::kPosition});
                wr32(o + kZoneIndex, g_eax);
                g_ecx = kZoneTable;
                vavodo_call_args(sub_0005CC70, 0x00090247, {rd32(o + kZoneIndex)});
                g_ecx = g_eax;
                vavodo_call_args(sub_0005C160, 0x00090248, {o});
            }
        }
    }
    g_ecx = o + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2640, 0x00090249);
    wr32(o + game_object::kFlags, rd32(o + game_object::kFlags) | game_object::flag::kStepped);

    const uint32_t mode = draw_mode_of(rd32(o + kFlags));
    if (mode == draw_mode::kModel) {
        const uint32_t node = rd32(o + kModelNode);
        if (node != 0) {
            vavodo_fpush(static_cast<double>(rdf(t_slot)) * rdf(kAnimTicksPerSecond));
            vavodo_call(sub_000FF7BC, 0x0009024A);
            const uint32_t ticks = g_eax;
            g_ecx = node;
            vavodo_call_args(sub_00026AE0, 0x0009024B, {ticks});
            const uint32_t root = vavodo_locals(16, 16);
            g_ecx = node;
            vavodo_call_args(sub_00025A80, 0x0009024C, {root, root + 4, root + 8});
            wr32(root + 12, kOneBits);
            set_position_from(o, root, 0x0009024D);
        }
        if (rd32(o + kAttachSet) != 0 && (rd32(o + kFlags) & flag::kExpiring)) {
            const float clock = rdf(o + kExpiryClock) + rdf(t_slot);
            wrf(o + kExpiryClock, clock);
            const float life = rdf(o + kLifetime);
            if (clock > life) {
                vavodo_vcall_args(o, slot::kActivate, 0x0009024E, {0});
                wr32(o + kFlags, rd32(o + kFlags) & ~flag::kExpiring);
                vavodo_locals_release(mark);
                vavodo_ret(4);
                return;
            }
            const double s = static_cast<double>(rdf(kExpiryFadeStart)) * life;
            wrf(o + kFade, clock <= s ? 1.0f : vavodo_f32(rdf(kFadeStart) - (clock - s) / s));
        }
    } else if (mode == draw_mode::kMeshes) {
        const int32_t state = static_cast<int8_t>(rd8(o + kMeshState));
        if (rd32(o + kAttachSet) != 0 || rd32(o + kDamagedSets + 4 * state) != 0) {
            const uint32_t a = vavodo_locals(16, 16), b = vavodo_locals(16, 16);
            vavodo_call_cdecl(sub_00087B80, 0x0009024F, {o, o + game_object::kPosition, a, b, t_slot, 0, 0});
            const float amount = rdf(t_slot);
            if (amount > rdf(kHazardThreshold)) {
                vavodo_call_cdecl(sub_0001FD70, 0x00090250, {vavodo_bits(amount)});
                vavodo_vcall_args(o, 0xA8, 0x00090503, {g_eax, kHazardDamageKind});  // the damage slot, a listed site
            }
        }
    }

    if ((rd32(o + kFlags) & flag::kRelit) && (rd32(o + game_object::kFlags) & game_object::flag::kHeld) == 0) {
        const uint32_t kept = vavodo_locals(16, 16);
        for (uint32_t i = 0; i < 16; i += 4) wr32(kept + i, rd32(o + game_object::kPosition + i));
        const SampleOutputs out = sample_outputs();
        vavodo_vcall_args(o, slot::kGroundSample, 0x00090251, {out.colour, out.word, out.second, out.further});
        apply_sample(o, out, 0x00090252);
        if ((rd32(o + kFlags) & flag::kSampleMoves) == 0) set_position_from(o, kept, 0x00090254);
    }
    if (rd32(o + game_object::kFlags) & game_object::flag::kStepped) {
        vavodo_vcall(o, slot::kEndStepA, 0x00090255);
        vavodo_vcall(o, slot::kEndStepB, 0x00090256);
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
