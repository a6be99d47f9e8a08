// The switches of a planted run of four in clone co-op, and the brain's
// message cases such a run needs: the one set-up of the four-player stages.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/planted_game.h"
#include "runtime/env.h"

namespace vavodo_game_test {

// The switches of one run, taken away again after it: the new-game pad
// script on the game's clock for player 1, the extra players' script for
// player 2, four players in clone mode, players 3 and 4 bots by their
// settings and player 2 not; and the stage's own.
class FourPlayerRun {
public:
    FourPlayerRun(const std::filesystem::path& folder, const std::string& script, const std::string& pad2,
                  const std::vector<std::pair<const char*, std::string>>& more = {}) {
        std::ofstream(folder / "pad_script.txt") << script;
        std::ofstream(folder / "pad2_script.txt") << pad2;
        std::vector<std::pair<const char*, std::string>> settings = {
            {"VAVODO_PAD_SCRIPT", (folder / "pad_script.txt").string()},
            {"VAVODO_PAD_SCRIPT_RAW", "1"},
            {"VAVODO_PAD_GAMETIME", "1"},
            {"MK_FAKE_FRAME_MS", "20"},
            {"MK_COOP", "clone"},
            {"MK_COOP_PLAYERS", "4"},
            {"MK_COOP_P2BOT", "0"},
            {"MK_COOP_P3BOTSET", "1"},
            {"MK_COOP_P4BOTSET", "1"},
            {"MK_COOP_PAD2SCRIPT", (folder / "pad2_script.txt").string()},
        };
        settings.insert(settings.end(), more.begin(), more.end());
        for (const auto& [name, value] : settings) {
            mk_setenv(name, value.c_str());
            names_.push_back(name);
        }
    }
    ~FourPlayerRun() {
        for (const char* name : names_) mk_setenv(name, nullptr);
    }
    FourPlayerRun(const FourPlayerRun&) = delete;
    FourPlayerRun& operator=(const FourPlayerRun&) = delete;

private:
    std::vector<const char*> names_;
};

// The brain's message cases (eleven, in the handler's order) and the case of
// every message type from 26 to 45: the last, which does nothing, as no
// order target or watch is planted on the level.
inline void plant_brain_cases(PlantedGame& game) {
    constexpr uint32_t kBrainCases = 0x00055718, kBrainCaseIndex = 0x0005572A;
    constexpr uint32_t kBrainCaseAddresses[11] = {0x0005531D, 0x00055340, 0x0005535F, 0x00055374,
                                                  0x00055389, 0x0005547D, 0x00055595, 0x00055695,
                                                  0x000556A9, 0x000556BD, 0x0005570D};
    for (uint32_t i = 0; i < 11; i++) game.plant(kBrainCases + 4 * i, kBrainCaseAddresses[i]);
    // Types 26 to 45: the bytes 0x55744 to 0x55757, five whole words.
    for (uint32_t at = kBrainCaseIndex + 26; at < kBrainCaseIndex + 46; at += 4) game.plant(at, 0x0A0A0A0A);
}

}  // namespace vavodo_game_test
