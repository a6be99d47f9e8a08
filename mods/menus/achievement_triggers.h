// When the achievements are earned: the files the game opens (a level's
// world when it starts, its end-of-level file when it is won), a slow scan of
// the game's progress block, and the versus code's calls at rounds, matches,
// hits, kicks, arrows, pickups and slain foes. Game thread only.
#pragma once
#include <cstdint>

// A file the game opens (subsystem 44's redirect shows every path; null is
// ignored).
void mk_ach_file(const char* path);
// The slow scan of the progress block (the main-menu guard calls it every
// frame; it acts every 3000 ms at most).
void mk_ach_tick();
// The story and three-trackers achievements, once their parts are earned.
void story_check();

// The versus triggers. Player indices 0 and 1 are player 1 and player 2.
// A round is won: the winner, his health and maximum health, the blows he took.
void mk_ach_vs_round(int winner, int health, int max_health, int blows);
// Before a round's point is added, and on a drawn round: both scores.
void mk_ach_vs_scores(int score1, int score2);
// Kind 1 a round won (the two scores after the point), 2 a knock-back, 3 a
// locked-on arrow hit, 4 a pickup taken, 5 a match won (the arena, the rounds
// the winner lost, his skin key), 6 a match starts.
void mk_ach_vs_event(int kind, int player, int a, int b, const char* skin);
// A round is won: the winner, the round's length, the troll battle on.
void mk_ach_vs_round_ex(int winner, uint32_t round_ms, int troll);
// A match is won: the winner's skin key, the find-the-shield mode on.
void mk_ach_vs_match(const char* skin, int shield_mode);
// A match is won: the winner, both skin keys, the match's goal, the rounds
// the winner lost, the troll battle on, the arena (the level index).
void mk_ach_vs_match_ex(int winner, const char* skin, const char* loser_skin, int goal, int lost, int troll, int arena);
// A team match is won by team 0 or 1; `four` with four players.
void mk_ach_tdm_match(int team, int four);
// A free-for-all match is won by player 0 to 3 (the second and third values
// are not used).
void mk_ach_ffa_match(int winner, int others_total, int kills, int troll, int players);
// A versus hit lands: the attacker, the damage, a thrown object, his skin key.
void mk_ach_vs_hit(int attacker, int damage, int thrown, const char* skin, int troll);
// A player slays an enemy in a versus match.
void mk_ach_vs_foe_kill(int player);

// Tests: the world, the debounce, the scan, the remembered levels, streaks
// and deficits back to their start.
void achievement_triggers_reset_for_tests();
