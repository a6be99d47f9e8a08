// The effect frame's set-up and its draw queue: the view recorded and the
// frame's counts emptied, then each emitter queued for the renderer, or, for
// the mesh draw kind, its particles drawn at once with the bank's mesh.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kQueueRa = 0x00036E01;  // placeholders of sub_00036E00
constexpr uint32_t kSpawnMeshFlag1 = 0x6C, kSpawnMeshFlag2 = 0x6D;  // spawn record bytes

void identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, i % 5 == 0 ? kOneBits : 0);
}

// The first mesh entry whose id is `id`; 0 when none.
uint32_t mesh_entry(uint32_t id) {
    const int32_t count = static_cast<int32_t>(rd32(rd32(g_fx_bank) + EffectBank::kMeshCount));
    for (int32_t i = 0; i < count; i++) {
        const uint32_t entry = g_fx_mesh_entries + EffectMeshEntry::kBytes * static_cast<uint32_t>(i);
        if (rd32(entry + EffectMeshEntry::kId) == id) return entry;
    }
    return 0;
}

// Rotation about one axis by the particle's stored angle, in the routines' unit.
void rotate(vavodo_fn fn, uint32_t m, uint32_t particle, uint32_t angle, uint32_t ra) {
    const float a = vavodo_f32(static_cast<double>(rdf(particle + angle)) * rdf(g_fx_angle_scale));
    g_ecx = m;
    vavodo_call_args(fn, ra, {vavodo_bits(a)});
}

// Draw kind 2: every particle with the first particle's mesh.
void draw_meshes(uint32_t emitter, uint32_t context) {
    const uint32_t first = rd32(emitter + EffectEmitter::kFirstParticle);
    if (first == 0 || static_cast<int32_t>(rd32(rd32(g_fx_bank) + EffectBank::kMeshCount)) <= 0) return;
    const uint32_t entry = mesh_entry(rd32(first + EffectParticle::kMeshId));
    if (entry == 0) return;
    const uint32_t params = rd32(emitter + EffectEmitter::kParams);
    const bool local = (rd32(params + EmitterParams::kFlags) & EmitterParams::kLocalSpace) != 0;

    const uint32_t mark = g_esp;
    const uint32_t base = vavodo_locals(128, 16), m = base + 64;
    identity(base);
    if (local) {
        for (uint32_t i = 0; i < 12; i++) wr32(base + 4 * i, rd32(emitter + EffectEmitter::kMatrix + 4 * i));
        for (uint32_t i = 0; i < 3; i++) wr32(base + 48 + 4 * i, rd32(emitter + EffectEmitter::kPosition + 4 * i));
        wr32(base + 60, kOneBits);
    }
    const uint32_t spawn = rd32(emitter + EffectEmitter::kSpawnRecord);
    const uint32_t s1 = rd8(spawn + kSpawnMeshFlag1) != 0, s2 = rd8(spawn + kSpawnMeshFlag2) != 0;
    const uint32_t texbank_object = rd32(entry + EffectMeshEntry::kTexbank);
    const uint32_t mesh_object = rd32(entry + EffectMeshEntry::kMeshObject);

    for (uint32_t q = first; q != 0; q = rd32(q + EffectParticle::kLink)) {
        identity(m);
        const uint32_t size = rd32(q + EffectParticle::kSize);
        g_ecx = m;
        vavodo_call_args(sub_0002B770, kQueueRa + 0, {size, size, size});
        rotate(sub_00024030, m, q, EffectParticle::kAngleX, kQueueRa + 1);
        rotate(sub_0002B590, m, q, EffectParticle::kAngleY, kQueueRa + 2);
        rotate(sub_0002B680, m, q, EffectParticle::kAngleZ, kQueueRa + 3);
        for (uint32_t i = 0; i < 3; i++) wr32(m + 48 + 4 * i, rd32(q + EffectParticle::kPosition + 4 * i));
        if (local) vavodo_call_args(sub_000FF246, kQueueRa + 4, {m, m, base});
        vavodo_call(sub_000505D0, kQueueRa + 5);
        if ((g_eax & 0xFF) != 0) continue;
        const uint32_t colour = q + EffectParticle::kColour;
        g_ecx = texbank_object;
        vavodo_call_args(sub_0003D8A0, kQueueRa + 6,
                         {context, 0, m, rd32(colour + 12), rd32(colour), rd32(colour + 4), rd32(colour + 8),
                          rd32(colour + 12), 1, mesh_object, 0, 0, 0, s1, s2});
    }
    vavodo_locals_release(mark);
    wr32(stat_word(stats::kQueued), rd32(stat_word(stats::kQueued)) + 1);
}

}  // namespace

// (view): the frame's view and empty counts, unless effects are off.
void sub_00036D60() {
    const uint32_t view = vavodo_arg(0);
    const uint32_t record = markers_open(kFrameSetupHandler, kMarkerDraw, 0x00036D61);
    if (rd8(g_fx_enabled) != 0) {
        wr32(g_fx_view, view);
        wr32(g_fx_sprite_count, 0);
        wr32(g_fx_draw_count, 0);
    }
    markers_close(record, 0x00036D63);
    vavodo_ret();
}

// (emitter, draw context): queued, or its meshes drawn; a full queue drops it.
void sub_00036E00() {
    const uint32_t emitter = vavodo_arg(0), context = vavodo_arg(1);
    const uint32_t count = rd32(g_fx_draw_count);
    if (count < kDrawListCapacity) {
        const uint32_t params = rd32(emitter + EffectEmitter::kParams);
        if (EmitterParams::draw_kind(rd32(params + EmitterParams::kFlags)) != kDrawKindMesh) {
            wr32(g_fx_draw_list + 4 * count, emitter);
            wr32(g_fx_draw_count, count + 1);
            wr32(stat_word(stats::kQueued), rd32(stat_word(stats::kQueued)) + 1);
        } else {
            draw_meshes(emitter, context);
        }
    }
    vavodo_ret();
}

// ecx emitter; (draw context); pops 4.
void sub_0003B090() {
    const uint32_t emitter = g_ecx, context = vavodo_arg(0);
    vavodo_call_cdecl(sub_00036E00, 0x0003B091, {emitter, context});
    vavodo_ret(4);
}
