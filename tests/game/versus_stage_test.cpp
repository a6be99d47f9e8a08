// A versus duel on the planted arena through the real versus frame: player 1
// on the new-game pad script, player 2 the versus bot, the match's clock the
// lockstep clock of fixed frames, so that a stop counted in hero updates
// falls on the same moment of the match in every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

// The arena: the planted level (level 0) with both start spots given, three
// units apart on the hero's ground, and a round start that keeps them so
// (within the bot's and the duel's reach); the hero's animation machine
// kept among the records the arena leaves out (it is the hero's own, not
// the level's cast).
constexpr char kSpots[] = "3.5,-2.25,0,6.5,-2.25,0";
constexpr char kSpread[] = "3";
constexpr char kHeroMachine[] = "HERO_ANIM";
// Three rounds win the match.
constexpr char kGoal[] = "3";

// The switches of one match: the pad script on the game's clock, clone
// co-op of two with versus on, player 2 a bot, the arena's.
RunSwitches::Settings versus_switches(const std::filesystem::path& folder, const std::string& script,
                                      const RunSwitches::Settings& more) {
    RunSwitches::Settings all = pad_script_switches(folder, script);
    all.insert(all.end(), {{"MK_LOCKSTEP", "1"},
                           {"MK_COOP", "clone"},
                           {"MK_VERSUS", "1"},
                           {"MK_COOP_PLAYERS", "2"},
                           {"MK_COOP_P2BOT", "1"},
                           {"MK_VS_SPOTS", kSpots},
                           {"MK_VS_SPREAD", kSpread},
                           {"MK_VS_KEEPNAME", kHeroMachine},
                           {"MK_VS_GOAL", kGoal}});
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

constexpr uint32_t kHeroUpdate = 0x000843F0;
constexpr uint32_t kHealth = 0x2FC;
constexpr int kVersusHealth = 2000;
// Player 2 is put down this long after round 1's "FIGHT!" (the test switch
// acts once a run).
constexpr char kDownAfterMs[] = "500";
// Hero updates (two a frame of the match) up to a second into round 2's
// countdown: the take-over, the set-up, round 1's countdown, its fight up
// to the down and the four seconds between the rounds.
constexpr uint32_t kIntoRoundTwo = 1300;

std::string text_of(const char* format, int a, int b) {
    char line[128];
    snprintf(line, sizeof line, format, a, b);
    return line;
}

// Round 2 counting down after round 1 went to player 1 by player 2's down:
// the scores, the kill and the death, the scoreboard's rows saying so.
void check_round_two(const vavodo_test::FakeCall&, Findings& found) {
    if (!mk_vs_on() || mk_vs_tdm()) {
        found.fail("versus on " + std::to_string(mk_vs_on()) + ", team play " + std::to_string(mk_vs_tdm()));
        return;
    }
    if (!(vs_have & 1) || vs_round != 2 || vs_state != 3)
        found.fail("set up " + std::to_string(vs_have) + ", round " + std::to_string(vs_round) + " in state " +
                   std::to_string(vs_state));
    // The countdown's second on the banner, the players held.
    const uint32_t e = coop_now() - vs_t;
    const std::string digit = e >= 1000 && e < 4000 ? std::to_string(4 - e / 1000) : "";
    if (digit.empty() || digit != vs_text || !mk_vs_frozen())
        found.fail("the banner '" + std::string(vs_text) + "' " + std::to_string(e) + " ms into the countdown, frozen " +
                   std::to_string(mk_vs_frozen()));
    if (vs_score[0] != 1 || vs_score[1] != 0 || vs_last_win != 0)
        found.fail(text_of("score %d - %d", vs_score[0], vs_score[1]) + ", last won by side " +
                   std::to_string(vs_last_win));
    if (mk_vs_kills[0] != 1 || mk_vs_kills[1] != 0 || mk_vs_deaths[0] != 0 || mk_vs_deaths[1] != 1)
        found.fail(text_of("kills %d %d", mk_vs_kills[0], mk_vs_kills[1]) +
                   text_of(", deaths %d %d", mk_vs_deaths[0], mk_vs_deaths[1]));
    if (mk_vs_st[0].rounds_won != 1 || mk_vs_st[1].rounds_lost != 1)
        found.fail(text_of("rounds won %d, lost %d", static_cast<int>(mk_vs_st[0].rounds_won),
                           static_cast<int>(mk_vs_st[1].rounds_lost)));
    // The round start stood player 2 up again, both at the versus health.
    if (coop_down[0] || coop_down[1]) found.fail(text_of("downs %d %d", coop_down[0], coop_down[1]));
    const int health[2] = {static_cast<int>(rd32(coop_first_char + kHealth)), static_cast<int>(rd32(coop_p2 + kHealth))};
    if (health[0] != kVersusHealth || health[1] != kVersusHealth)
        found.fail(text_of("health %d and %d", health[0], health[1]));
    // The bot pressed its attack buttons on player 2's pad, three units
    // from player 1; the pad rules saw them.
    if (vs_atk_t[1] == 0) found.fail("no attack press on player 2's pad");
    char board[1601];
    vs_board_text(board, sizeof board);
    std::istringstream rows(board);
    std::vector<std::string> lines;
    for (std::string row; std::getline(rows, row);) lines.push_back(row);
    const std::vector<std::string> want = {"#DEATHMATCH  -  ROUND 2  (FIRST TO 3)",
                                           "PLAYER 1 1 - 0 PLAYER 2   (2 / 3 more to win)",
                                           "#PLAYER|HERO|ROUNDS|KILLS|DEATHS", "P1|Caldrin|1|1|0", "P2|Ithvane|0|0|1"};
    if (lines != want) {
        std::string shown;
        for (const std::string& line : lines) shown += " / " + line;
        found.fail("the scoreboard" + shown);
    }
}

// The log's versus lines from the set-up on, in their order.
std::vector<std::string> versus_lines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[VS] ", 0) == 0) lines.push_back(line);
    return lines;
}

// Each wanted line found after the one before it.
std::string missing_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) at++;
        if (at == lines.size()) return w;
        at++;
    }
    return "";
}

// A duel through the real versus frame: set up on the planted level, round
// 1 counted down to "FIGHT!", player 2 down half a second in, the kill
// credited to player 1, the round his, and round 2 started and counting.
TEST(PlantedGameVersus, ADuelPlaysARoundToADownAndStartsTheNext) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_brain_cases();
    GameRun run(game);
    const RunSwitches versus(versus_switches(run.folder(), kNewGameScript, {{"MK_VS_TESTROUND", kDownAfterMs}}));
    StopPoint stop{kHeroUpdate, 0, check_round_two};
    stop.nth = kIntoRoundTwo;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    const std::vector<std::string> wanted = {
        "[VS] match: player 1 at 3.5 -2.2, player 2 at 6.5 -2.2",
        "[VS] ROUND 1   P1 0 - 0 P2",
        "[VS] 3",
        "[VS] 2",
        "[VS] 1",
        "[VS] FIGHT!",
        "[VS] (test) P2 put down",
        "[VS] P2 down: deaths 1, a kill for",
        "[VS]   P1: kills 1",
        "[VS] PLAYER 1 WINS ROUND 1",
        "[VS] ROUND 2   P1 1 - 0 P2",
        "[VS] 3",
    };
    EXPECT_EQ(missing_in_order(versus_lines(out.log), wanted), "") << out.report();
    EXPECT_NE(out.log.find("[VSBOT] player 1 3.0 away, attacking"), std::string::npos) << out.report();
    // The planted level has no opening scene: the HUD is drawn from the
    // first frame of play and the set-up does not wait it out.
    EXPECT_EQ(out.log.find("[VS] the level's scene still on after 10 s"), std::string::npos) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

// Player 1's attack press (the d-pad's right) every 600 ms from the title
// on, for as long as a round's fight lasts: each enters the planted attack
// state, whose entry switches his weapon collision on.
std::string attacking_script() {
    std::string script = kNewGameScript;
    for (uint32_t t = 9000; t < 40000; t += 600) script += std::to_string(t) + " RIGHT\n";
    return script;
}

// The blow's damage as WeaponCollisionOn makes it: the planted damage, and
// the weapon's bonus (+0x374 while +0x378 is set) on top; the character is
// its own weapon.
constexpr uint32_t kWeaponBonus = 0x374, kWeaponBonusOn = 0x378;
int blow_of(uint32_t character) {
    return static_cast<int>(PlantedGame::kAttackDamage) +
           (rd32(character + kWeaponBonusOn) != 0 ? static_cast<int>(rd32(character + kWeaponBonus)) : 0);
}

// Player 1's swings landed in round 1, judged by the versus rules: counted
// in his statistics, each of the blow's damage, taken off player 2's
// health; player 1 untouched.
void check_a_hit(const vavodo_test::FakeCall&, Findings& found) {
    if (vs_round != 1 || vs_state != 0) found.fail(text_of("round %d in state %d", vs_round, vs_state));
    const int blow = blow_of(coop_first_char), hits = mk_vs_st[0].hits;
    if (hits < 1 || mk_vs_st[0].dealt != hits * blow || mk_vs_st[1].taken != hits * blow)
        found.fail(text_of("%d hits dealing %d", hits, mk_vs_st[0].dealt) + text_of(", %d taken; blows of %d", mk_vs_st[1].taken, blow));
    if (mk_vs_st[1].hits != 0) found.fail("player 2 landed " + std::to_string(mk_vs_st[1].hits) + " hits");
    const int health[2] = {static_cast<int>(rd32(coop_first_char + kHealth)), static_cast<int>(rd32(coop_p2 + kHealth))};
    if (health[0] != kVersusHealth || health[1] != kVersusHealth - hits * blow)
        found.fail(text_of("health %d and %d", health[0], health[1]));
}

// Player 2 put down by player 1's blows alone: round 1 player 1's by the
// kill, round 2 under way, player 2 standing again; every blow counted.
void check_down_by_blows(const vavodo_test::FakeCall&, Findings& found) {
    const int blow = blow_of(coop_first_char), hits = mk_vs_st[0].hits;
    const int needed = (kVersusHealth - 1) / blow + 1;
    if (hits < needed || mk_vs_st[0].dealt != hits * blow)
        found.fail(text_of("%d hits dealing %d", hits, mk_vs_st[0].dealt) + text_of(" of %d, %d needed", blow, needed));
    if (vs_round != 2 || vs_score[0] != 1 || vs_score[1] != 0)
        found.fail(text_of("round %d, score %d - ", vs_round, vs_score[0]) + std::to_string(vs_score[1]));
    if (mk_vs_kills[0] != 1 || mk_vs_deaths[1] != 1 || mk_vs_deaths[0] != 0)
        found.fail(text_of("kills %d, deaths of player 2 %d", mk_vs_kills[0], mk_vs_deaths[1]));
    if (coop_down[1] != 0) found.fail("player 2 still down");
}

// A run's stop: hero updates up to some four seconds into round 1's fight
// for the first hits; past the fourteen blows that take player 2's 2000
// down, into round 2, for the down.
struct BlowRow {
    const char* what;
    uint32_t updates;
    void (*check)(const vavodo_test::FakeCall&, Findings&);
    const char* line;
};

// The scripted player's attack presses, three units from the bot: his
// attack state switches his weapon collision on, the attack box's hook
// hands the blow to the versus judge, and the judged hits land; enough of
// them put player 2 down and win the round.
TEST(PlantedGameVersus, PlayerOnesBlowsAreJudgedHitsThatPutPlayerTwoDown) {
    const BlowRow rows[] = {
        {"the first hits", 1100, check_a_hit, "[VS] P1's swing judged a hit on P2: health "},
        {"the down by blows", 2600, check_down_by_blows, "[VS] PLAYER 1 WINS ROUND 1"},
    };
    for (const BlowRow& row : rows) {
        SCOPED_TRACE(row.what);
        PlantedGame game;
        game.plant_named_units();
        game.plant_hero_spawn();
        game.plant_brain_cases();
        game.plant_attacking_hero();
        GameRun run(game);
        const RunSwitches versus(versus_switches(run.folder(), attacking_script(), {}));
        StopPoint stop{kHeroUpdate, 0, row.check};
        stop.nth = row.updates;
        const RunOutcome out = run.run_to(stop);
        EXPECT_TRUE(out.clean()) << out.report();
        EXPECT_NE(out.log.find(row.line), std::string::npos) << out.report();
        for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    }
}

// The main menu's enter: the screen the match's end leads back to, entered
// once before the new game.
constexpr uint32_t kMainMenuEnter = 0x00079260;

// Back in the main menu after a match of one round: the match decided for
// player 1, the return told to the menus.
void check_back_from_the_match(const vavodo_test::FakeCall&, Findings& found) {
    if (vs_state != 2 || vs_score[0] != 1 || vs_score[1] != 0 || mk_vs_res_win != 0)
        found.fail(text_of("state %d, won by %d", vs_state, mk_vs_res_win) +
                   text_of(", score %d - %d", vs_score[0], vs_score[1]));
    if (mk_vs_return == 0) found.fail("no return to the Versus menu");
}

// A match of one round: player 2 down, the match player 1's, its short
// results, and the play screen left for the main menu through its fade.
TEST(PlantedGameVersus, TheMatchsEndLeavesPlayForTheMainMenu) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_brain_cases();
    GameRun run(game);
    const RunSwitches versus(versus_switches(
        run.folder(), kNewGameScript,
        {{"MK_VS_TESTROUND", kDownAfterMs}, {"MK_VS_GOAL", "1"}, {"MK_VS_NORESULTS", "1"}}));
    StopPoint stop{kMainMenuEnter, 1, check_back_from_the_match};
    stop.nth = 2;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    EXPECT_EQ(missing_in_order(versus_lines(out.log),
                               {"[VS] FIGHT!", "[VS] (test) P2 put down", "[VS] P2 down: deaths 1, a kill for",
                                "[VS] PLAYER 1 WINS THE MATCH  1 - 0",
                                "[VS] the match is over: back to the Versus menu"}),
              "")
        << out.report();
}

}  // namespace
