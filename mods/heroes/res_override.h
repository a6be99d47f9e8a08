// The extra heroes' own versions of level-pack resources: override files
// supplied in the skin folders, and for the shield skins their model with
// the shield mesh attached and their texture stacked over the shield's.
// Game thread.
#pragma once
#include <cstdint>

// One shield skin (skins 0, 1 and 12): the eight words the shield-mesh code
// reads (skin index, the skin's model, texture and animation-set keys, the
// shield's model and texture keys, the attach bone and the palette bone).
struct ShieldRow {
    uint32_t skin;
    uint32_t model_key;
    uint32_t tex_key;
    uint32_t anim_key;
    uint32_t shield_model_key;
    uint32_t shield_tex_key;
    uint32_t attach_bone;
    uint32_t palette_bone;
};
static_assert(sizeof(ShieldRow) == 32, "a shield row is eight words");
constexpr int kShieldRows = 3;
// The skin keys of each row follow the skin table (filled on use).
extern ShieldRow s_shields[kShieldRows];

// The shield orc's shield as the shield-mesh code records it: up to 64
// vertices of 48 bytes, their count, and the level of the last search.
constexpr int kShieldSigBytes = 3072;
extern uint8_t s_shv_sig[kShieldSigBytes];
extern int s_shv_n, s_shv_level;

// The own version of the resource `key` of `pack` (`length` bytes) from the
// C heap with its length stored, or null (the pack's resource is used).
uint8_t* res_override(const uint8_t* pack, uint64_t length, uint32_t key, uint32_t* out_length);
// The hero texture of `row` with the shield's stacked under it (s x 2s,
// every level down to 1 x 1, DXT1), or null.
uint8_t* shield_texture_merge(const ShieldRow& row, const uint8_t* pack, uint64_t length, uint32_t* out_length);
// One 4 x 4 block of RGBA pixels as DXT1 with one-bit alpha (opaque at
// alpha 128 and above) into 8 bytes.
void dxt1a_encode_block(const uint8_t pixels[64], uint8_t out[8]);
// Has the shield-mesh code record the shield orc's shield once.
void shield_sig_fill();

void res_override_reset_for_tests();
