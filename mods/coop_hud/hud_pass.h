// The co-op HUD pass around the game's HUD draw: the HUD draw override calls
// the pre pass just before the game's draw and the post pass just after it.
// The pre pass copies and mirrors the game's elements for the extra players
// and lends them free HUD lists; the post pass gives every list, element and
// flag back as the game had it. Game thread only.
#pragma once
#include <atomic>
#include <cstdint>

void mk_coop_hud_pre();
void mk_coop_hud_post();

// The versus results picture is up (read by the overlay on the render
// thread); the pre pass takes it down outside the results.
extern std::atomic<uint32_t> vs_res_on;
