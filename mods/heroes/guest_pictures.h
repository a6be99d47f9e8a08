// Pictures and one mesh the game keeps in guest memory, changed for the extra
// heroes while it runs: hero 4's portrait on the results screen, the ammo
// icons of players 2 to 4, the co-op options page background and the shield
// orc's shield, hidden and shown again in versus. Game thread only.
#pragma once
#include <cstdint>

// The results picture: type 350 key 3 of UI\endlvl.BFF, 512 x 256 DXT1.
constexpr uint32_t kEndlvlPictureBytes = 65536;

// The results screen shall show skin `key` (0 to 6) as hero 4 at the
// level's end; any other key or null means Halvard's own. Logs a change.
void mk_heroes_endlvl_guest(const char* key);
// Makes the results picture in guest memory show skin `key` (0 to 6, else
// Halvard's own): found once per results screen, then patched in place.
void mk_heroes_endlvl_show(const char* key);
// The 65536 bytes of skin `skin`'s results picture (-1 Halvard's own, from
// the game's file; a skin's from the picture redirect) into `out`: 1, or 0.
int endlvl_pic(int skin, uint8_t* out);

// The ammo icon (64 x 128 words, 32768 bytes) of player `player` (2 to 4)
// wearing skin `skin` for the HUD texture whose pixels are at guest address
// `texture`: 1 with `out` written, else 0.
int ammo_pixels_for(int player, int skin, uint32_t texture, void* out);
// Player 2's, for his skin while the co-op skin build is on.
int mk_coop_p2_ammo_pixels(uint32_t texture, void* out);
// Player 3's (`player` 1) and player 4's (`player` 2); 0 for other values.
int mk_coop_px_ammo_pixels(int player, uint32_t texture, void* out);

// The co-op options page background: 512 x 256 words 0xAARRGGBB in the
// console's swizzled order from the game's UI\stills3.BFF: 1, or 0.
constexpr int kMenuBgWidth = 512, kMenuBgHeight = 256;
int mk_coop_menu_bg_pixels(uint32_t* out);

// Hides (`show` 0) or shows every copy of the shield orc's shield mesh in
// guest memory, searched again whenever `level` changes; the copies found
// (0 without the shield's signature).
int mk_heroes_shield_show(int show, int level);

void guest_pictures_reset_for_tests();
