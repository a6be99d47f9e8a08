// The switches of a planted run of four in clone co-op: the one set-up of
// the four-player stages.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "game/scripted_pad.h"

namespace vavodo_game_test {

// The new-game pad script on the game's clock for player 1, the extra
// players' script for player 2, four players in clone mode, players 3 and 4
// bots by their settings and player 2 not; and the stage's own `more`.
inline RunSwitches::Settings four_player_switches(const std::filesystem::path& folder, const std::string& script,
                                                  const std::string& pad2, const RunSwitches::Settings& more = {}) {
    std::ofstream(folder / "pad2_script.txt") << pad2;
    RunSwitches::Settings all = pad_script_switches(folder, script);
    all.insert(all.end(), {{"MK_COOP", "clone"},
                           {"MK_COOP_PLAYERS", "4"},
                           {"MK_COOP_P2BOT", "0"},
                           {"MK_COOP_P3BOTSET", "1"},
                           {"MK_COOP_P4BOTSET", "1"},
                           {"MK_COOP_PAD2SCRIPT", (folder / "pad2_script.txt").string()}});
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

}  // namespace vavodo_game_test
