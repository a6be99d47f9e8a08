// The sprite queueing routine: every particle of an ordinarily blended
// emitter becomes a record of the frame's depth-sorted sprite queue (two for
// a cross-fading emitter), keyed by its scaled depth in view space. Nothing
// is drawn here; a full queue stops the routine.
#include <bit>
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;
using S = fx::EffectSprite;

namespace {

constexpr uint32_t kRa = 0x00039DD1;  // placeholders of sub_00039DD0
constexpr uint32_t kMirrorOn = 0x0018AC38, kMirrorOff = 0x00170334;
constexpr uint32_t kDepthScale = 0x00170A68, kDepthThreshold = 0x00170A64, kFadeStep = 0x00170A60,
                   kOne = 0x0018AC38;
// The highest value a 16-bit key can hold; 65536 would lose its top bit and give key 0, the other
// end of the sort.
constexpr uint32_t kDepthCeiling = 0x477FFF00u;  // 65535.0
// Locals from S.
constexpr uint32_t kDrawMatrix = 0x50, kViewInput = 0x98, kLocalInput = 0xA4, kLocalOutput = 0xB4,
                   kViewOutput = 0xC4;

// The scaled depth, truncated under a chop control word restored after.
uint16_t depth_key(float depth) {
    // Setting both rounding-control bits makes the conversion drop the fraction, so 1234.9 gives
    // 1234. The word is global state, so the old value goes back at once.
    const uint32_t control = g_fp_control_word;
    g_fp_control_word = control | 0x0C00;
    const int32_t whole = vavodo_fist32(depth);
    g_fp_control_word = control;
    return static_cast<uint16_t>(whole);
}

// Records are appended behind those already in the queue, through the shared count. A return on a
// full queue keeps what was written and drops the emitter's remaining particles.
void queue_particles(uint32_t emitter, uint32_t view_matrix, uint32_t s) {
    const uint32_t params = rd32(emitter + EffectEmitter::kParams);
    const bool local = (rd32(params + EmitterParams::kFlags) & EmitterParams::kLocalSpace) != 0;
    const bool cross_fade = (rd32(params + EmitterParams::kFrameFlags) & EmitterParams::kCrossFade) != 0;
    const uint32_t m = s + kDrawMatrix;
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, i % 5 == 0 ? kOneBits : 0);
    if (local) {
        for (uint32_t i = 0; i < 12; i++) wr32(m + 4 * i, rd32(emitter + EffectEmitter::kMatrix + 4 * i));
        // The position fills the last row and takes effect through the 1.0 stored as the input's
        // fourth word.
        for (uint32_t i = 0; i < 3; i++) wr32(m + 48 + 4 * i, rd32(emitter + EffectEmitter::kPosition + 4 * i));
        wr32(m + 60, kOneBits);
    }
    for (uint32_t p = rd32(emitter + EffectEmitter::kFirstParticle); p != 0; p = rd32(p + EffectParticle::kLink)) {
        uint32_t position = p + EffectParticle::kPosition;
        if (local) {
            for (uint32_t i = 0; i < 12; i += 4) wr32(s + kLocalInput + i, rd32(position + i));
            wr32(s + kLocalInput + 12, kOneBits);
            vavodo_call_args(sub_000FF200, kRa + 1, {s + kLocalOutput, s + kLocalInput, m});
            // From here position names the transformed copy, so both the record and the depth use
            // the point after the emitter's matrix.
            position = s + kLocalOutput;
        }
        const uint32_t c = rd32(g_fx_sprite_count);
        if (c >= kSpriteCount) return;
        const uint32_t r = sprite(g_fx_sprites, c);
        wr32(g_fx_sprite_count, c + 1);
        for (uint32_t i = 0; i < 16; i += 4) wr32(r + S::kColour + i, rd32(p + EffectParticle::kColour + i));
        for (uint32_t i = 0; i < 16; i += 4) wr32(r + S::kPosition + i, rd32(position + i));
        wr32(r + S::kSize, rd32(p + EffectParticle::kSize));
        // The index is stored unchecked; checked_texture replaces one the bank lacks when the
        // queue is drawn.
        wr32(r + S::kTexture, rd8(p + EffectParticle::kFrameTexture));
        wr32(r + S::kMirrorX, rd32(rd8(p + EffectParticle::kMirrorX) ? kMirrorOn : kMirrorOff));
        wr32(r + S::kMirrorX + 4, 0);
        wr32(r + S::kMirrorY, rd32(rd8(p + EffectParticle::kMirrorY) ? kMirrorOn : kMirrorOff));
        wr32(r + S::kMirrorY + 4, 0);

        for (uint32_t i = 0; i < 12; i += 4) wr32(s + kViewInput + i, rd32(position + i));
        vavodo_call_args(sub_000FF13D, kRa + 2, {s + kViewOutput, s + kViewInput, view_matrix});
        float depth = vavodo_f32(static_cast<double>(rdf(kDepthScale)) * rdf(s + kViewOutput + 8));
        if (depth > rdf(kDepthThreshold)) depth = std::bit_cast<float>(kDepthCeiling);
        const uint16_t key = depth_key(depth);
        wr16(r + S::kKey, key);

        if (!cross_fade) continue;
        const double k = static_cast<double>(rdf(kFadeStep)) * rd8(p + EffectParticle::kFrameBlend);
        const double a = rdf(p + EffectParticle::kAlpha);
        // This replaces the alpha copied with the colour, and comes before the second capacity
        // check, so it holds even when no second record fits.
        wrf(r + S::kAlpha, vavodo_f32((rdf(kOne) - k) * a));
        const uint32_t c2 = rd32(g_fx_sprite_count);
        if (c2 >= kSpriteCount) return;
        const uint32_t r2 = sprite(g_fx_sprites, c2);
        for (uint32_t i = 0; i < 4 * S::kWords; i += 4) wr32(r2 + i, rd32(r + i));
        // Both records share one key and the sort is stable, so they stay adjacent in this order;
        // drawing runs from the last record down, so the next frame's is drawn first.
        wr16(r2 + S::kKey, key);
        wrf(r2 + S::kAlpha, vavodo_f32(k * a));
        wr32(r2 + S::kTexture, rd8(p + EffectParticle::kNextFrameTexture));
        wr32(g_fx_sprite_count, c2 + 1);
    }
}

}  // namespace

// ecx view; (emitter): the caller pops 4.
void sub_00039DD0() {
    const uint32_t view = g_ecx, emitter = vavodo_arg(0);
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    vavodo_push32(g_ebp);
    const uint32_t frame = g_esp;
    // Rounds down to 16 bytes, then reserves 0xD0: esp 0x1008 gives 0x1000, then s = 0xF30. The
    // view output at 0xC4 has the last 12 bytes.
    g_esp = (g_esp & ~15u) - 0xD0;
    const uint32_t s = g_esp;
    g_ecx = view;
    vavodo_call(sub_0004EAF0, kRa);
    const uint32_t view_matrix = g_eax;
    wr32(s + 0x3C, view_matrix);
    queue_particles(emitter, view_matrix, s);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    // Stepping over the pushed ebp word restores the entry esp, where the return address lies. It
    // must come from frame, since the rounding above cannot be undone from s alone.
    g_esp = frame + 4;
    vavodo_ret();
}
