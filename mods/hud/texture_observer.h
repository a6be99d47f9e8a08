// The HUD's edits of the game's own textures as the texture cache decodes
// them: prompt pictures, hero portraits from the models' face textures, the
// loading screens' combo and skill tips, the level-10 icon, the boss bar and
// face, the pictures the overlay draws itself, the health sword's guard and
// the health pickups' colour. Render thread only (inside the texture cache);
// every edit starts from the game's pixels, so nothing accumulates.
#pragma once
#include <atomic>
#include <cstdint>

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

// --- from the HUD state (hud_state.cpp) ------------------------------------
// Shared with the overlay (render thread) and the pre-draw (game thread):
// relaxed atomics, a change showing at most a frame late.

constexpr int kHudHeroes = 20;   // portraits of heroes 0 to 19
constexpr int kPickupTexMax = 16;

// The health pickup signatures: entry 0 the game's, then MK_E3PICKUP_TEX's; 0 empty.
extern std::atomic<uint32_t> s_pickup_tex[kPickupTexMax];
// Each hero's portrait: the picture, its size (0: a 256 x 256 built
// portrait), its content version (2000 icon file, 1000 model face, 0
// face_build) and whether a built portrait was tried.
extern std::atomic<uint32_t*> s_face[kHudHeroes];
extern std::atomic<int32_t> s_face_w[kHudHeroes], s_face_h[kHudHeroes], s_face_ver[kHudHeroes];
extern std::atomic<int32_t> s_face_tried[kHudHeroes];
// Set once the level-10 icon replaced the game's picture (the pre-draw then
// moves the level-10 element down).
extern std::atomic<int32_t> s_l10_icon_on;
// The overlay items "e3_hud" and "e3_pickups" as they are now (nonzero: on).
int32_t e3_hud_on();
int32_t e3_pickups_on();
