// The effect system's shared state in guest memory: the counters, the two
// effect surfaces, the strip vertices, the draw queue, the particle pool, the
// loaded bank's mesh table with its texture banks and mesh objects, the
// sprite arrays, the switches and the image data the first bank load copies.
// Guest addresses, with the capacities the code relies on (each array ends
// where the next global begins).
#pragma once
#include <cstdint>

namespace fx {

constexpr uint32_t g_fx_stats = 0x2A9680;  // 10 x u32, words below
constexpr uint32_t kStatWords = 10;
constexpr uint32_t g_fx_depth_surface = 0x2A96A8;   // 24-byte surface header, 256 x 256, format 0x2E
constexpr uint32_t g_fx_trail_vertices = 0x2A96C0;  // kTrailVertices x kTrailVertexBytes
constexpr uint32_t kTrailVertices = 66, kTrailVertexBytes = 24;
constexpr uint32_t g_fx_draw_list = 0x2A9CF0;  // kDrawListCapacity emitter addresses
constexpr uint32_t kDrawListCapacity = 1024;
constexpr uint32_t g_fx_tune = 0x2AACF0;  // 10 x u32: the last drawn frame's statistics
constexpr uint32_t g_fx_depth_data = 0x2AAD18;  // u32: the depth surface's memory
constexpr uint32_t g_fx_texbanks = 0x2AAD20;    // kMeshSlots texture-bank objects of kTexbankBytes
constexpr uint32_t kTexbankBytes = 24;
constexpr uint32_t g_fx_target_surface = 0x2AAEA0;  // 24-byte surface header, 256 x 256, format 0x12
constexpr uint32_t kSurfaceHeaderBytes = 24;
constexpr uint32_t g_fx_particles = 0x2AAEB8;  // kParticleCount EffectParticle records
constexpr uint32_t kParticleCount = 4096, kParticleBytes = 128;
constexpr uint32_t g_fx_mesh_entries = 0x32AEB8;  // kMeshSlots EffectMeshEntry records
constexpr uint32_t kMeshSlots = 16;
constexpr uint32_t g_fx_draw_count = 0x32AF7C;      // u32: entries of g_fx_draw_list used this frame
constexpr uint32_t g_fx_quad_vb = 0x32AF80;         // u32: the one-quad vertex buffer
constexpr uint32_t g_fx_free_particles = 0x32AF84;  // u32: head of the free list
constexpr uint32_t g_fx_sprite_count = 0x32AF88;    // u32: sprites written this frame
constexpr uint32_t g_fx_view = 0x32AF8C;            // u32: view of the current effect frame
constexpr uint32_t g_fx_bank = 0x32AF90;            // u32: the loaded EffectBank
constexpr uint32_t g_fx_enabled = 0x32AF94;         // u8: 1 once a bank loaded
constexpr uint32_t g_fx_sprites = 0x32AFB8;         // kSpriteCount EffectSprite records
constexpr uint32_t g_fx_sprites_tmp = 0x366FC0;     // the sort's second array, same size
constexpr uint32_t kSpriteCount = 4096, kSpriteBytes = 60;
constexpr uint32_t g_fx_mesh_objects = 0x3A2FC0;  // kMeshSlots MeshObject records
constexpr uint32_t g_fx_angle_scale = 0x3A3118;   // f32, set by a static initialiser
constexpr uint32_t g_fx_first_load = 0x18D618;    // u8: nonzero until the first bank load
constexpr uint32_t g_fx_quad_vertices = 0x18D510;  // image data: kQuadVertexBytes
constexpr uint32_t kQuadVertexBytes = 80;
constexpr uint32_t g_fx_draw_switch = 0x18D560;    // u8 debug switch
constexpr uint32_t g_fx_lowres_switch = 0x18D561;  // u8 debug switch

// Words of g_fx_stats (and of g_fx_tune, which holds a frame's copy).
namespace stats {
constexpr uint32_t kTaken = 0;          // records taken since the bank load
constexpr uint32_t kInUse = 1;          // records taken and not given back
constexpr uint32_t kQuads = 3;          // g_fx_stat_quads: quads drawn this frame
constexpr uint32_t kEmitterSteps = 5;
constexpr uint32_t kQueued = 6;         // emitters queued or drawn as meshes
constexpr uint32_t kGroupSteps = 8;
constexpr uint32_t kGroupUpdates = 9;
}  // namespace stats
constexpr uint32_t stat_word(uint32_t word) { return g_fx_stats + 4 * word; }
constexpr uint32_t g_fx_stat_quads = g_fx_stats + 4 * stats::kQuads;

constexpr uint32_t particle(uint32_t index) { return g_fx_particles + kParticleBytes * index; }
constexpr uint32_t texbank(uint32_t j) { return g_fx_texbanks + kTexbankBytes * j; }

}  // namespace fx
