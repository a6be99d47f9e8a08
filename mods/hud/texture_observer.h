// The HUD's edits of the game's own textures as the texture cache decodes
// them: prompt pictures, hero portraits from the models' face textures, the
// loading screens' combo and skill tips, the level-10 icon, the boss bar and
// face, the pictures the overlay draws itself, the health sword's guard and
// the health pickups' colour. Render thread only (inside the texture cache);
// every edit starts from the game's pixels, so nothing accumulates.
#pragma once
#include <atomic>
#include <cstdint>

// The shared words it reads and sets (portraits, pickup signatures, the
// level-10 icon, the two overlay items) are the HUD state's.
#include "mods/hud/hud_state.h"

// The observer the texture cache calls (xbox_tex_observer): `pixels` holds
// width x height 0xAARRGGBB texels, rows from the top, changed in place.
// No pixels, an empty picture or a side above 32767 is left alone.
void e3_tex(uint32_t signature, uint32_t* pixels, uint32_t width, uint32_t height);

// The icon "e3hud/<name>.bmp" (loaded at the first call for the name) copied
// over a picture of exactly its size; `washed` lightens every colour channel
// to 55 c / 100 + 115. A missing icon or one of another size leaves it.
void boss_tex(const char* name, int washed, uint32_t* pixels, int32_t width, int32_t height);

// The extra pickup signatures of MK_E3PICKUP_TEX: hexadecimal numbers, each
// followed by one separator of any kind, zeros skipped, into `out` after
// entry `first`; stops at the end of the text, where no number can be read or
// when `count` entries are full. Returns the entries filled in all.
int32_t pickup_list_parse(const char* text, uint32_t* out, int32_t first, int32_t count);

// Game texture signatures this observer knows.
constexpr uint32_t kSigHealthPickup = 0x71C950C7;
constexpr uint32_t kSigLoadingTip = 0x509D0703, kSigSkillTip = 0x4F380BD7;
constexpr uint32_t kSigLevel10 = 0xBB82F059;
constexpr uint32_t kSigBossBar = 0x794B3A29, kSigBossBarWashed = 0xA3A96BBB;
constexpr uint32_t kSigBossFace = 0xF52A1E34, kSigBossFaceWashed = 0x0B4B0DE4;
constexpr uint32_t kSigScreen10Gauge = 0x6EB4352F, kSigClearedA = 0xADE193F9, kSigClearedB = 0xF7A501DB;
constexpr uint32_t kSigSword = 0x9E0A4B1A, kSigSwordB = 0xC3FD4D11;

// A model's face texture (256 x 256) and where the face lies in it.
struct face_atlas_row {
    uint32_t signature;
    int32_t hero;          // as the overlay numbers heroes (5 + skin for extra heroes)
    int32_t centre_row;    // of the face
    int32_t radius;        // of the face, in texels
    int32_t column_limit;  // the half face ends before this column
    int32_t turned;        // the half face lies at the right edge
};
constexpr int kAtlasRows = 7;
extern const face_atlas_row s_atlas[kAtlasRows];

// Tests only: the pickup list and the icons read again at the next call.
void tex_observer_reset_for_tests();
