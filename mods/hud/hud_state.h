// The alternative HUD's hooks into the game and the state its pieces share:
// the runes and labels of the two players, the in-game flag, the state
// version, the villager counter and level-10 words, the portraits and the
// pickup textures.
//
// The pre-draw, post-draw and pad observer run on the game thread; the
// overlay callback (with the combo tick) and the texture observer on the
// render thread. Every word both sides touch is a relaxed atomic: a change
// shows at most a frame late, and s_state_ver only grows. Pictures are
// published with a release store of their pointer after their size.
#pragma once
#include <atomic>
#include <cstdint>

#include "input/input_types.h"

// Guest words of the game's HUD that the pre-draw changes for one draw.
namespace hud_guest {
constexpr uint32_t kScreenId = 0x004AD050;
constexpr uint32_t kItemSize = 220;  // HudItem / MenuElement
constexpr uint32_t kItemX = 0x08, kItemY = 0x0C, kItemW = 0x10, kItemH = 0x14;
constexpr uint32_t kItemTex0 = 0x18, kItemTex1 = 0x1C, kItemColour = 0x20, kItemShown = 0x24;
constexpr uint32_t kItemTextPtr = 0x34, kItemText = 0x38;
constexpr uint32_t kGauges = 0x004A3D80;  // 16 items
constexpr int kGaugeCount = 16;
constexpr uint32_t kGauge1Colour = 0x004A3E7C;
constexpr uint32_t kGauge3Shown = 0x004A4038, kGauge4Shown = 0x004A4114;
constexpr uint32_t kRatingGauge = 0x004A4988, kRatingY = 0x004A4994;
constexpr uint32_t kListTable = 0x001BAAE4;  // 21 x {first item, count, word}
constexpr int kLists = 21;
constexpr uint32_t kListShown = 0x004A559C;  // + list
constexpr uint32_t kVillagersLeft = 0x004A55BC;
constexpr int kVillagerList = 11, kLevel10List = 10;
constexpr uint32_t kExperience = 0x004A848C, kExperienceGoal = 0x004A3750;
constexpr uint32_t kReadoutTemplate = 0x004A19F0;
constexpr uint32_t kLevel10Y = 0x004A64CC;
constexpr uint32_t kPlayColour = 0x004A0A98;
constexpr uint32_t kCurrentHero = 0x004AB69D;
}  // namespace hud_guest

// The three extra items in one block: player 1's label, the experience
// readout, player 2's label.
constexpr uint32_t kHudExtraBlock = 3 * hud_guest::kItemSize;
constexpr uint32_t kHudExtraLabel1 = 0, kHudExtraReadout = 220, kHudExtraLabel2 = 440;

constexpr int kHudHeroes = 20;
constexpr int kPickupTexMax = 16;

// Runes and labels per player (0 player 1, 1 player 2).
extern std::atomic<int32_t> s_runes[2][4];  // 1 Speed, 2 Fierce, 3 Special
extern std::atomic<int32_t> s_nrunes[2];    // 0 to 4
extern std::atomic<int32_t> s_labels[2];    // 0 none, 1..3 a kind, 4 Mixed
extern std::atomic<uint32_t> s_last_hits[2], s_label_untils[2];
extern std::atomic<uint32_t> s_state_ver;  // 1 at start
extern std::atomic<int32_t> s_in_game;     // set by the overlay

// Villager counter: the icons (loaded once by the pre-draw), the count shown.
extern std::atomic<const uint32_t*> s_vr_icon, s_vr_dead;
extern std::atomic<int32_t> s_vr_iw, s_vr_ih, s_vr_dw, s_vr_dh;
extern std::atomic<int32_t> s_vr_left, s_vr_shown;

// Level-10 element: set by the texture observer once its icon replaced the game's.
extern std::atomic<int32_t> s_l10_icon_on;

// Portraits per hero: the picture, its size (0: a 256 x 256 built portrait),
// its content version (2000 icon file, 1000 model face, 0 built), tried flags.
extern std::atomic<const uint32_t*> s_face[kHudHeroes];
extern std::atomic<int32_t> s_face_w[kHudHeroes], s_face_h[kHudHeroes], s_face_ver[kHudHeroes];
extern std::atomic<int32_t> s_face_tried[kHudHeroes], s_icon_tried[kHudHeroes];

// Health pickup signatures (entry 0 the game's, 0 empty); the texture observer fills it.
extern std::atomic<uint32_t> s_pickup_tex[kPickupTexMax];

// The overlay items "e3_hud" and "e3_pickups", looked up once.
bool e3_hud_on();
bool e3_pickups_on();

// Start-up: the overlay callback, pad observer and texture observer put in
// the runtime's hooks. Nothing else.
void mk_e3hud_init();
// Before the game's HUD draw: 1 when it changed the game's HUD records for
// this draw (the alternative HUD on, in play), else 0.
int mk_e3hud_predraw();
// After the game's HUD draw when the pre-draw answered 1: everything it
// changed put back.
void mk_e3hud_postdraw();
// Before the HUD pre-pass: nothing.
void mk_e3hud_prehud();
// Pad observer: attack presses as runes.
void e3_pad(uint32_t port, xbox_pad_state* state);
// Copies the HudItem at `src` to `dst`, then places it, shown, text inline.
void el_setup(uint32_t dst, uint32_t src, int32_t x, int32_t y, int32_t width, int32_t height);
// One rune of kind k for player p at tick `now`.
void e3_rune_step(int p, int32_t k, uint32_t now);
// The overlay's per-frame combo timing (or MK_E3HUD_TEST's runes).
void e3_combo_tick(uint32_t now);

// The extra items' block (0 before the first pre-draw or when none was left).
uint32_t hud_extra_block();

// Tests: every word above back to its start (pictures freed, lookups forgotten).
void hud_reset_for_tests();
