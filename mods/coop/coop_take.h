// Turning a twin of player 1's character into an extra player's own: the
// SetPlayer override sets every twin up as a player (with his own camera
// where players have their own), the take-over builds the live slot's image
// with the twin as the player and his own hero record, and the own type
// gives him the type and full health of his picked hero. Game thread only.
#pragma once
#include <cstdint>

// Makes `character` the live slot's player (his image, his record). Runs with
// player 1's guest bytes live and leaves them so.
void coop_take(uint32_t character);
// The twin's type of the picked hero, and his health full; `text` names the
// caller's moment in the log.
void coop_p2_own_type(const char* text);
// 1 when each player has his own camera: MK_COOP_PERCAM (read once), or an
// online game outside versus.
int mk_coop_percam();
