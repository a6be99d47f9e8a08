// The achievement triggers: level wins from the files the game opens, the
// progress scan, and the versus rules with their counters and sets.
#include "mods/menus/achievement_triggers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "guest/app/game_progress.h"
#include "mods/coop/coop_mode.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/select_places.h"
#include "mods/menus/achievements.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_modes.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

// A second win of the same level within 20 s of the recorded one is dropped, and two scans are at
// least 3 s apart.
constexpr uint64_t kWinDebounceMs = 20000, kScanMs = 3000;
constexpr int kSecretFirst = kAchStoryLevels;  // 12 and 13: the secret mission
constexpr uint32_t kNoLevel = 99;              // experience level words from here on are no level

// The world the game opened last (-1 none), the last level won and when.
int s_world = -1;      // not per player
int s_won_level = -1;  // not per player
uint64_t s_won_t;      // not per player
// The scan: its last tick (0 never), the quiet first scan, the
// levels remembered per hero (0 none) and the extra hero they belong to.
uint64_t s_scan_t;         // not per player
// Set at the end of the first scan that gets past the versus check, so ticks during versus do not
// use up the quiet first scan.
bool s_scanned;            // not per player
// Holds the level word plus 1, so that 0 can mean "nothing remembered"; entry 0 is unused because
// heroes count from 1.
uint32_t s_hero_level[5];  // not per player: heroes 1 to 4
int s_level_guest = -1;    // not per player
// Versus: the round streaks and largest score deficits of players 1 and 2.
int s_streak[2];   // not per player
// Kept as the largest value seen since the match start event, so a gap that was closed again still
// counts at the end of the match.
int s_deficit[2];  // not per player

// Indexed by hero number minus 1.
const char* const kHeroAch[4] = {"hero_caldrin", "hero_ithvane", "hero_borrik", "hero_halvard"};

// Both secret mission entries give the one id "secret", so winning either is enough. The index
// must not be negative; callers pass list positions.
std::string level_id(int index) {
    return index < kSecretFirst ? std::string("lv_") + kAchLevelCodes[index] : std::string("secret");
}

bool won(uint8_t status) { return status >= 2 && status <= 15; }

// Counter `name` + amount; false when it cannot be made.
bool bump(const char* name, int32_t amount, int32_t& after) { return ach_count_add(name, amount, &after); }

// Keeps a null pointer from reaching a %s when a diverted call is written out as text.
const char* text_or_null(const char* text) { return text ? text : "null"; }

// Null matches nothing, not even another null.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The longest 32-bit value, "-2147483648", needs 12 bytes with its end mark, so 16 are enough.
std::string decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// Compares exactly, which is why the caller lowers the name first.
int level_of(const char* name) {
    for (int i = 0; i < kAchLevels; i++)
        if (std::strcmp(kAchLevelCodes[i], name) == 0) return i;
    return -1;
}

// A world file: the name after its folder, up to a "." (at most 15
// characters, lowered), looked up in the level list.
bool world_open(const char* path, size_t length) {
    // The first letter is left out so that both "Worlds\" and "worlds\" match; if both spellings
    // occur, the earlier one in the path is used.
    const char* lower = std::strstr(path, "orlds\\");
    const char* upper = std::strstr(path, "ORLDS\\");
    const char* folder = !lower ? upper : !upper ? lower : lower < upper ? lower : upper;
    // The length test comes first because the indexes count back from the end and would wrap on a
    // short path. A dot followed by b or B, then two more characters, passes.
    if (!folder || length <= 4 || path[length - 4] != '.' || (path[length - 3] != 'B' && path[length - 3] != 'b'))
        return false;
    char name[16];
    size_t n = 0;
    // Skips the 6 characters of "orlds\" and leaves room for the end mark in the 16 bytes.
    for (const char* p = folder + 6; *p && *p != '.' && n < 15; p++)
        name[n++] = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
    name[n] = 0;
    // A world that is not in the list sets -1, so an end-of-level file opened after it credits
    // nothing, rather than the level before.
    s_world = level_of(name);
    return true;
}

bool ends_with(const char* path, size_t length, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length is checked before the subtraction, which would otherwise wrap for a path shorter
    // than the tail. Case matters here.
    return length >= n && std::memcmp(path + length - n, tail, n) == 0;
}

// Index -1 means the last world opened is no listed level. Versus matches win no levels either.
void level_won(int index) {
    if (index < 0 || mk_vs_on()) return;
    const uint64_t now = mk_tick_ms();
    // The time is not renewed by a dropped repeat: after a win at 0 s, repeats at 5 s and 19 s are
    // ignored and one at 20 s counts. A different level counts at once.
    if (index == s_won_level && now - s_won_t < kWinDebounceMs) return;
    s_won_level = index;
    s_won_t = now;
    const uint32_t hero = rd8(app::GameProgress::kHero);
    const int guest = mk_heroes_guest();
    const int coop = mk_coop_active();
    mk_dbg("[ACH] level %d won (hero %u, guest %d, co-op %d)\n", index, hero, guest, coop);
    const std::string code = kAchLevelCodes[index];
    mk_ach_unlock(level_id(index).c_str());
    // An extra hero is tested first, so the game's own hero number earns no hero unlock while one
    // is played.
    if (guest >= 0) {
        mk_ach_unlock("extra_hero");
    } else if (hero >= 1 && hero <= 3) {
        mk_ach_unlock(kHeroAch[hero - 1]);
    } else if (hero == 4 && index != 0) {
        // Level 0 gives hero 4 no hero unlock; scan_rows keeps the same exception.
        mk_ach_unlock("hero_halvard");
    }
    if (coop) {
        mk_ach_unlock("coop_level");
        if (index == 9) mk_ach_unlock("coop_wall");
        const int players = mk_coop_players_n();
        if (players > 2) {
            mk_ach_unlock("coop3_level");
            // The on/off test stands before set_add, so nothing is added to the set while
            // achievements are off.
            if (ach_on() && set_add("coop34", code.c_str()) >= 5) mk_ach_unlock("coop4_five");
            if (players != 3) {
                mk_ach_unlock("coop4_level");
                if (index >= kSecretFirst) mk_ach_unlock("coop4_secret");
            }
        }
    }
    // Only the story levels go into this set, so its size can be held against kAchStoryLevels;
    // secret mission wins are left out.
    if (mk_impossible() && index < kSecretFirst && ach_on()) {
        const int n = set_add("imp", code.c_str());
        mk_ach_unlock("imp_level");
        if (n >= 5) mk_ach_unlock("imp_five");
        if (n >= kAchStoryLevels) mk_ach_unlock("imp_all");
        mk_dbg("[ACH] level %d won on Impossible (%d of %d)\n", index, n, kAchStoryLevels);
    }
    // Has to come last, as it looks up the level and hero ids unlocked above.
    story_check();
}

// The heroes' level status rows: every won level and the hero who won it.
void scan_rows() {
    for (uint32_t h = 1; h <= 4; h++) {
        // Level 0 is handled apart from the loop because it gives heroes 1 to 3 their hero unlock
        // but not hero 4.
        if (won(rd8(app::GameProgress::completed(h, 0)))) {
            mk_ach_unlock(level_id(0).c_str());
            if (h <= 3) mk_ach_unlock(kHeroAch[h - 1]);
        }
        for (int j = 1; j < kAchLevels; j++) {
            if (!won(rd8(app::GameProgress::completed(h, static_cast<uint32_t>(j))))) continue;
            mk_ach_unlock(level_id(j).c_str());
            mk_ach_unlock(kHeroAch[h - 1]);
        }
    }
}

// Level rises between scans: one or two levels count (a save loaded jumps
// further); hero 4's only while an extra hero plays him.
void scan_levels() {
    const int guest = mk_heroes_guest();
    // A change of extra hero clears the remembered levels, so the next reading is a new starting
    // point and not a rise from another hero's level.
    if (guest != s_level_guest) {
        std::memset(s_hero_level, 0, sizeof s_hero_level);
        s_level_guest = guest;
    }
    const bool log = mk_getenv("MK_ACHLOG") != nullptr;
    for (uint32_t h = 1; h <= 4; h++) {
        const uint32_t word = rd32(app::GameProgress::hero_progress(h) + app::HeroProgress::kBankedLevel);
        const uint32_t was = s_hero_level[h];
        // A word of 0 becomes level 1 and 98 becomes 99; 99 and above become 0, "none".
        const uint32_t level = word < kNoLevel ? word + 1 : 0;
        if (log) mk_dbg("[ACH] hero %d: level %u (was %u, guest %d)\n", static_cast<int>(h), level, was, guest);
        // Stored before the tests below, so a jump that does not count still becomes the base for
        // the next scan.
        s_hero_level[h] = level;
        if (level == 0) continue;
        // From 3, a reading of 4 or 5 counts and 6 does not. The "level > was" test must come
        // before the unsigned subtraction, which would wrap on a drop.
        const bool counted = was != 0 && level > was && level - was <= 2 && (h != 4 || guest >= 0);
        if (!counted) continue;
        // Tests the level reached, not the step: a save loaded at 7 unlocks nothing by itself, but
        // the next rise to 8 gives "level5".
        if (level >= 5) mk_ach_unlock("level5");
        if (level >= 10) mk_ach_unlock("level10");
    }
}

// Counting triggers act with achievements on, for players 1 and 2.
bool counting(int player) { return ach_on() && (player == 0 || player == 1); }

void round_won(int p, int score1, int score2) {
    const int own = p == 0 ? score1 : score2, other = p == 0 ? score2 : score1;
    s_streak[p]++;
    // p ^ 1 is the other player, 1 for 0 and 0 for 1.
    s_streak[p ^ 1] = 0;
    if (s_streak[p] >= 5) mk_ach_unlock(p == 0 ? "vs_streak_p1" : "vs_streak_p2");
    // Scores of 1 to 3 with player 1 winning the round record a deficit of 2 for player 1. A lead
    // gives a negative number and changes nothing.
    if (other - own > s_deficit[p]) s_deficit[p] = other - own;
    int32_t n = 0;
    if (bump("vs_rounds", 1, n) && n >= 100) mk_ach_unlock("vs_rounds100");
}

// Tests with >=, so an unlock missed exactly at the goal is asked for again at the next count.
void count_to(const char* counter, int32_t goal, const char* id) {
    int32_t n = 0;
    if (bump(counter, 1, n) && n >= goal) mk_ach_unlock(id);
}

void match_won(int p, int arena, int lost, const char* skin) {
    if (lost == 0) mk_ach_unlock("vs_perfect");
    // Uses what round_won and mk_ach_vs_scores gathered during the match, so it must run before
    // the next match start event clears it.
    if (s_deficit[p] >= 3) mk_ach_unlock("vs_comeback");
    if (set_add("vsarena", decimal(arena).c_str()) >= 8) mk_ach_unlock("vs_arenas");
    if (skin && *skin && set_add("vshero", skin) >= 10) mk_ach_unlock("vs_heroes");
}

const char* const kThreeWinSkins[] = {"corvath", "sylvar",  "grakcap", "elvenwarrior", "grosk", "vaxarath",
                                      "mervald", "seradel", "tavrin",  "pellin",       "grak"};

// Five arenas pass, the same number that mk_ach_vs_match_ex asks of its set, so each of them has
// to be won in.
bool foe_arena(int arena) { return arena == 4 || arena == 5 || arena == 6 || arena == 10 || arena == 11; }

}  // namespace

// Works from the order of file opens: a world file sets the current level, and a later
// end-of-level file credits it. When calls are diverted, the call is handed on as text and no
// state here changes.
void mk_ach_file(const char* path) {
    if (ach_diverted()) return ach_divert("mk_ach_file(%s)", text_or_null(path));
    ach_register();
    if (!path) return;
    const size_t length = std::strlen(path);
    if (world_open(path, length)) return;
    // The 10 is the length of "endlvl.BFF". Three spellings are accepted; other mixtures of case
    // are not.
    if (length >= 10 && (ends_with(path, length, "endlvl.BFF") || ends_with(path, length, "endlvl.bff") ||
                         ends_with(path, length, "ENDLVL.BFF")))
        level_won(s_world);
}

void mk_ach_tick() {
    ach_register();
    const uint64_t now = mk_tick_ms();
    if (s_scan_t && now - s_scan_t < kScanMs) return;
    // 0 means "never scanned", so a clock reading of 0 is stored as 1.
    s_scan_t = now ? now : 1;
    ach_load();
    // The time is already stored, so ticks in versus or its menu also wait out the 3 s.
    if (mk_vs_on() || mk_vs_menu_on) return;
    const bool first = !s_scanned;
    // What the save already holds is unlocked quietly on the first pass. There must be no return
    // between this and the matching call below, or quiet would stay on.
    if (first) ach_set_quiet(true);
    scan_rows();
    scan_levels();
    if (mk_heroes_unlocked_count() >= 7) mk_ach_unlock("extra_all");
    story_check();
    if (first) ach_set_quiet(false);
    s_scanned = true;
}

// Derives unlocks from other unlocks, so it can run again at any time. The secret mission and hero
// 4 are not needed for either of them.
void story_check() {
    bool story = true;
    for (int i = 0; i < kAchStoryLevels; i++) story = story && mk_ach_has(level_id(i).c_str());
    if (story) mk_ach_unlock("story");
    if (mk_ach_has("hero_caldrin") && mk_ach_has("hero_ithvane") && mk_ach_has("hero_borrik"))
        mk_ach_unlock("three_trackers");
}

void mk_ach_vs_round(int winner, int health, int max_health, int blows) {
    if (ach_diverted()) return ach_divert("mk_ach_vs_round(%d, %d, %d, %d)", winner, health, max_health, blows);
    if (winner < 0) return;
    mk_ach_unlock("vs_round");
    if (blows <= 0) mk_ach_unlock("vs_flawless");
    // Strictly under a tenth: 9 of 100 passes, 10 of 100 does not. The 64-bit factor keeps the
    // product from overflowing.
    if (health > 0 && max_health > 0 && 10LL * health < max_health) mk_ach_unlock("vs_close");
}

void mk_ach_vs_scores(int score1, int score2) {
    if (ach_diverted()) return ach_divert("mk_ach_vs_scores(%d, %d)", score1, score2);
    // Scores of 1 and 4 raise player 1's deficit to 3; player 2's difference is -3 and leaves
    // theirs alone.
    if (score2 - score1 > s_deficit[0]) s_deficit[0] = score2 - score1;
    if (score1 - score2 > s_deficit[1]) s_deficit[1] = score1 - score2;
}

void mk_ach_vs_event(int kind, int player, int a, int b, const char* skin) {
    if (ach_diverted())
        return ach_divert("mk_ach_vs_event(%d, %d, %d, %d, %s)", kind, player, a, b, text_or_null(skin));
    // Handled before counting(), which would drop the event for other players or with achievements
    // off and carry old streaks into the new match.
    if (kind == 6) {
        // A match starts: for any player, whether or not achievements are on.
        s_streak[0] = s_streak[1] = 0;
        s_deficit[0] = s_deficit[1] = 0;
        return;
    }
    if (!counting(player)) return;
    switch (kind) {
    // The meaning of a and b depends on the kind: the two scores here, the arena and the lost
    // count for kind 5.
    case 1: round_won(player, a, b); break;
    case 2: count_to("vs_kicks", 50, "vs_kicks"); break;
    case 3: count_to("vs_arrows", 40, "vs_arrows"); break;
    case 4: count_to("vs_pickups", 30, "vs_pickups"); break;
    case 5: match_won(player, a, b, skin); break;
    default: break;
    }
}

void mk_ach_vs_round_ex(int winner, uint32_t round_ms, int troll) {
    if (ach_diverted()) return ach_divert("mk_ach_vs_round_ex(%d, %u, %d)", winner, round_ms, troll);
    // A time of 0 does not count as a fast win; the range is 1 ms up to just under 20 s.
    if (troll && winner >= 0 && round_ms >= 1 && round_ms <= 19999) mk_ach_unlock("troll_fast");
}

void mk_ach_vs_match(const char* skin, int shield_mode) {
    if (ach_diverted()) return ach_divert("mk_ach_vs_match(%s, %d)", text_or_null(skin), shield_mode);
    mk_ach_unlock(shield_mode ? "vs_shield" : "vs_match");
    if (same(skin, "nightwarden")) mk_ach_unlock("vs_nightwarden");
    if (same(skin, "orc")) mk_ach_unlock("vs_orc");
    if (same(skin, "brannoc")) mk_ach_unlock("vs_brannoc");
}

void mk_ach_vs_match_ex(int winner, const char* skin, const char* loser_skin, int goal, int lost, int troll,
                        int arena) {
    if (ach_diverted())
        return ach_divert("mk_ach_vs_match_ex(%d, %s, %s, %d, %d, %d, %d)", winner, text_or_null(skin),
                          text_or_null(loser_skin), goal, lost, troll, arena);
    if (!skin || !*skin || !counting(winner)) return;
    if (troll) {
        int32_t n = 0;
        // If the counter cannot be made, the first-win unlock is still given and only the counted
        // goals are skipped.
        const bool counted = bump("troll_wins", 1, n);
        mk_ach_unlock("troll_win1");
        if (counted && n >= 3) mk_ach_unlock("troll_win3");
        if (counted && n >= 10) mk_ach_unlock("troll_win10");
        if (lost == 0) mk_ach_unlock("troll_flawless");
        // Troll matches end here, so they add nothing to the skin, mirror and arena goals below.
        return;
    }
    for (const char* k : kThreeWinSkins) {
        if (!same(skin, k)) continue;
        // Each skin has its own counter and id: the third win as "corvath" brings "vsw_corvath" to
        // 3 and unlocks "vs3_corvath".
        count_to((std::string("vsw_") + k).c_str(), 3, (std::string("vs3_") + k).c_str());
        break;
    }
    if (same(skin, loser_skin) && goal >= 5) mk_ach_unlock("vs_mirror");
    if (foe_arena(arena) && set_add("vsfoear", decimal(arena).c_str()) >= 5) mk_ach_unlock("vs_foe_arenas");
}

void mk_ach_tdm_match(int team, int four) {
    if (ach_diverted()) return ach_divert("mk_ach_tdm_match(%d, %d)", team, four);
    if (!counting(team)) return;
    int32_t n = 0;
    const bool counted = bump("tdm_wins", 1, n);
    mk_ach_unlock("tdm_win");
    if (counted && n >= 5) mk_ach_unlock("tdm_win5");
    mk_ach_unlock(team == 0 ? "tdm_orange" : "tdm_red");
    char id[16];
    // Team 0 gives "tdm_p1" and, with four players, "tdm_p3"; team 1 gives "tdm_p2" and "tdm_p4".
    std::snprintf(id, sizeof id, "tdm_p%d", team + 1);
    mk_ach_unlock(id);
    if (four) {
        std::snprintf(id, sizeof id, "tdm_p%d", team + 3);
        mk_ach_unlock(id);
    }
}

void mk_ach_ffa_match(int winner, int others_total, int kills, int troll, int players) {
    if (ach_diverted())
        return ach_divert("mk_ach_ffa_match(%d, %d, %d, %d, %d)", winner, others_total, kills, troll, players);
    // The second and third values are not used.
    if (winner < 0 || winner > 3 || !ach_on()) return;
    // Troll matches are left out of the free-for-all win count.
    if (troll) {
        if (players >= 4) mk_ach_unlock("troll_four");
        return;
    }
    int32_t n = 0;
    const bool counted = bump("ffa_wins", 1, n);
    mk_ach_unlock("ffa_win");
    if (counted && n >= 5) mk_ach_unlock("ffa_win5");
    char id[16];
    std::snprintf(id, sizeof id, "ffa_p%d", winner + 1);
    mk_ach_unlock(id);
}

void mk_ach_vs_hit(int attacker, int damage, int thrown, const char* skin, int troll) {
    if (ach_diverted())
        return ach_divert("mk_ach_vs_hit(%d, %d, %d, %s, %d)", attacker, damage, thrown, text_or_null(skin), troll);
    if (damage <= 0 || !counting(attacker)) return;
    if (troll) {
        if (damage >= 400) mk_ach_unlock("troll_smash");
        int32_t total = 0;
        // Adds the damage itself rather than 1, so the total can step over the goal: 24,900 and a
        // hit of 400 make 25,300, which passes.
        if (bump("troll_dmg", damage, total) && total >= 25000) mk_ach_unlock("troll_damage");
        if (thrown) count_to("troll_logs", 25, "troll_logs");
    }
    // Outside the troll branch, so one thrown hit can count for both goals.
    if (thrown && same(skin, "sylvar")) count_to("sylvar_rocks", 20, "vs_sylvar_rocks");
}

void mk_ach_vs_foe_kill(int player) {
    if (ach_diverted()) return ach_divert("mk_ach_vs_foe_kill(%d)", player);
    if (!counting(player)) return;
    int32_t n = 0;
    // Without a counter n means nothing, so neither goal is tested.
    if (!bump("vs_foes", 1, n)) return;
    if (n >= 25) mk_ach_unlock("vs_foes25");
    if (n >= 150) mk_ach_unlock("vs_foes150");
}

// Clears the state held here; counters, sets and unlocks kept by the achievement store are not
// touched. The next scan is a quiet first one again.
void achievement_triggers_reset_for_tests() {
    s_world = s_won_level = -1;
    s_won_t = s_scan_t = 0;
    s_scanned = false;
    std::memset(s_hero_level, 0, sizeof s_hero_level);
    s_level_guest = -1;
    s_streak[0] = s_streak[1] = s_deficit[0] = s_deficit[1] = 0;
}
