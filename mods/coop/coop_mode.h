// Co-op modes and the player count: cheap queries for any caller on the
// game thread.
#pragma once

// The effective mode: 0 off, 1 on, 2 ally, 3 clone. MK_COOP is read once
// ("ally" 2, "clone" 3, any other value 1); unset, the menu's co-op switch
// gives 3 or 0 on every query.
int coop_mode();
// 1 when co-op is on in any mode.
int mk_coop_active();
// The number of players: 2 to 4 (versus: 2, 3 or 4).
int mk_coop_nplayers();
// The extra players the per-frame step serves: players - 1 in clone mode,
// else 1 (also with co-op off).
int coop_nx();
// The players for the achievement rules: the count in clone mode, 2 in
// modes 1 and 2, 1 with co-op off.
int mk_coop_players_n();
// 1 in clone mode once the extra player has a character.
int mk_coop_post_on();
// 1 when the Impossible difficulty is in force.
int mk_impossible();

// Tests: the caches back to unread.
void coop_mode_reset_for_tests();
