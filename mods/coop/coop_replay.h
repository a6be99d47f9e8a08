// The script-command replay: a command the interpreter runs on player 1's
// character (or an object of his) runs again for each extra player with his
// twin as its target, and for the copies of an enemy.
#pragma once
#include <cstdint>

// Runs one command override: the body `body` of the command at guest address
// `command` named `name`, then its replays. The guest stack is the
// interpreter's (return address, then the script state).
void coop_replay(uint32_t command, const char* name, void (*body)());
// An experience command: the body, and (with `again`) once more inside the
// extra player's context, so his own hero record gains it too.
void coop_exp_cmd(uint32_t command, const char* name, void (*body)(), int again = 1);
// A cutscene command: reached inside an extra player's context, player 1's
// bytes go back by hand first (the context's own leave then changes nothing),
// so the cutscene runs as player 1's.
void coop_scene(const char* name, void (*body)());
// "StartPlayerWeaponPfx": a weapon effect a script starts for "the player"
// within 1.5 s of a prop hit runs for the player who hit the prop (inside
// his context when he is the live extra player).
void coop_player_pfx(void (*body)());
// 1 when "SetRenderOffset" is skipped: an extra hero in his own context.
int coop_p2_skip_offset();
