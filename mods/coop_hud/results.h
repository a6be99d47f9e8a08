// The versus and troll-battle results screen: a panel of copies of the
// game's HUD elements lent a HUD slot at the end of a match, and a small
// picture of it the overlay can show. Game thread, except that the overlay
// reads vs_res_on (hud_pass.h), vs_res_ver and vs_res_px on the render thread.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int kVsResPxW = 160, kVsResPxH = 100;
// The panel picture (ARGB, rows top down), built once.
extern uint32_t vs_res_px[kVsResPxW * kVsResPxH];
// 1 once vs_res_px is built (the overlay's picture version).
extern std::atomic<uint32_t> vs_res_ver;

// The panel's 40 elements (guest address, allocated once; 0 until then).
extern uint32_t vs_res_el;
// The background picture's texture object for this match's kind (troll
// battle or not), built once per kind from the picture beside the program
// and the template texture of list 0's item 16; 0 while there is none.
// A kind whose picture failed to load is not tried again.
uint32_t vs_res_texture();

// Tests: the results screen's program-wide state back to its start.
void coop_hud_results_reset_for_tests();
