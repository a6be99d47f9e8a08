// The planted game's sixth stage: saving. No level's pause list offers a
// save (level 0's holds the options and leaving; a later level's adds the
// upgrades, which return to play); a won level leads through the results
// screen's question to the save screen, which writes the saved game into
// the memory unit's folder under the program's saves folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "guest/app/game_progress.h"
#include "guest/app/saved_games.h"
#include "guest/core/save_manager.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;

constexpr uint32_t kPlayScreenId = 6, kResultsScreenId = 9, kSaveScreenId = 7;
constexpr uint32_t kResultsEnter = 0x00071F60, kSaveEnter = 0x0007D460, kLevelSelectEnter = 0x000768C0;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kResultsScreen = 0x004B64C4, kNextScreen = 0x04, kResultsPrompt = 0x3B0, kPromptTitle = 0x3A0;
constexpr uint32_t kSaveQuestion = 293, kPromptSave = 2;

// The level ends as won (the level-end function's code 1, the game's own
// road from a level's script) after a second of play.
constexpr char kWonAt[] = "50,1";

// The results screen's page once its tally has run out, its question to
// save with "yes" preselected, and on the save screen (a fade of a sixth
// of a second, then the slot list): slot 0, up to "yes" over its "no", the
// save; the saved message acknowledged.
constexpr char kSaveScript[] =
    "lv_c00b+6000 A lv_c00b+7000 A\n"
    "lv_c00b+9000 A lv_c00b+9600 UP lv_c00b+10200 A\n"
    "lv_c00b+12000 A\n";

// A won level: its end switch on for one run.
class WonLevel {
public:
    WonLevel() { mk_setenv("MK_ENDMISSION_AT", kWonAt); }
    ~WonLevel() { mk_setenv("MK_ENDMISSION_AT", nullptr); }
};

// Level 0 won leaves play for the results screen, on level 1; its page
// asks whether to save (level 1 with hero 1's byte 1 clear), and "yes"
// leads to the save screen.
TEST(PlantedGameSave, AWonLevelLeadsThroughTheResultsToTheSaveScreen) {
    for (const bool to_save : {false, true}) {
        SCOPED_TRACE(to_save ? "to the save screen" : "to the results screen");
        PlantedGame game;
        game.plant_named_units();
        game.plant_hero_spawn();
        GameRun run(game);
        ScriptedPad pad(run.folder(), std::string(kNewGameScript) + (to_save ? kSaveScript : ""));
        WonLevel won;
        const StopPoint results{kResultsEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                    if (call.args[0] != kPlayScreenId) found.fail("entered from " + hex(call.args[0]));
                                    if (rd32(kLevelNumber) != 1) found.fail("the level " + hex(rd32(kLevelNumber)));
                                }};
        const StopPoint save{kSaveEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                 if (call.args[0] != kResultsScreenId)
                                     found.fail("entered from " + hex(call.args[0]));
                                 if (rd32(kResultsScreen + kNextScreen) != kSaveScreenId ||
                                     rd32(kResultsScreen + kResultsPrompt) != kPromptSave ||
                                     rd32(kResultsScreen + kPromptTitle) != kSaveQuestion)
                                     found.fail("the results screen's next screen " +
                                                hex(rd32(kResultsScreen + kNextScreen)) + ", prompt " +
                                                hex(rd32(kResultsScreen + kResultsPrompt)) + " titled " +
                                                hex(rd32(kResultsScreen + kPromptTitle)));
                             }};
        const RunOutcome out = run.run_to(to_save ? save : results);
        EXPECT_TRUE(out.clean()) << out.report();
        for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    }
}

using app::GameProgress;
using app::SaveSlot;
using Bytes = std::vector<uint8_t>;

// The saved game's file: a word of its size, the 20-byte signature of the
// data, the 808 bytes of the front end's saved-game record.
constexpr uint32_t kHeaderBytes = 24, kSignatureAt = 4, kSignatureBytes = 20;
constexpr uint32_t kTitleKeySlot = 0x001700B0, kKeyBytes = 16;
constexpr char kSaveFileName[] = "SaveGame.dat", kMetadataName[] = "SaveMeta.xbx";

// The saved-game folders of the program's saves folder: one per saved
// game, under the memory unit's title folder.
std::vector<fs::path> saved_games(const fs::path& program) {
    std::vector<fs::path> found;
    const fs::path udata = program / "saves" / "UDATA";
    if (!fs::is_directory(udata)) return found;
    for (const auto& title : fs::directory_iterator(udata))
        if (title.is_directory())
            for (const auto& save : fs::directory_iterator(title.path()))
                if (save.is_directory()) found.push_back(save.path());
    return found;
}

Bytes file_bytes(const fs::path& file) {
    const std::string s = vavodo_test::read_all(file);
    return Bytes(s.begin(), s.end());
}

uint32_t word_at(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// HMAC-SHA1 of `data` with `key`, by the host's own library; empty where
// there is none.
Bytes hmac_sha1(const Bytes& key, const uint8_t* data, size_t size) {
#if !defined(_WIN32)
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data, size, out.data(), &length);
    out.resize(length);
    return out;
#else
    (void)key, (void)data, (void)size;
    return {};
#endif
}

// The save file's size, header and signature as the format gives them, and
// its record the running game's progress: hero by hero the levels'
// completion bytes and records, the banked experience, points and level,
// the upgrades.
void check_save_file(const fs::path& save, Findings& found) {
    const Bytes file = file_bytes(save / kSaveFileName);
    if (file.size() != kHeaderBytes + SaveSlot::kBytes || word_at(file, 0) != file.size()) {
        found.fail(save.string() + ": " + std::to_string(file.size()) + " bytes, the header says " +
                   (file.size() >= 4 ? std::to_string(word_at(file, 0)) : "nothing"));
        return;
    }
    Bytes key(kKeyBytes);
    for (uint32_t i = 0; i < kKeyBytes; i++) key[i] = rd8(rd32(kTitleKeySlot) + i);
    const Bytes signature = hmac_sha1(key, file.data() + kHeaderBytes, SaveSlot::kBytes);
    if (!signature.empty() && !std::equal(signature.begin(), signature.end(), file.begin() + kSignatureAt))
        found.fail("the signature is not the data's under the title's key");
    const uint8_t* record = file.data() + kHeaderBytes;
    if (record[SaveSlot::kValid] != 1) found.fail("the record is not marked valid");
    for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++) {
        for (uint32_t j = 0; j < SaveSlot::kLevels; j++)
            if (record[SaveSlot::completed(h, j)] != rd8(GameProgress::completed(h, j)))
                found.fail("hero " + std::to_string(h) + "'s level " + std::to_string(j) + " byte");
        const uint32_t hero = GameProgress::hero_progress(h);
        const std::pair<uint32_t, uint32_t> words[] = {{SaveSlot::kBankedExperience, 0x06C},
                                                       {SaveSlot::kBankedPoints, app::HeroProgress::kBankedPoints},
                                                       {SaveSlot::kBankedLevel, app::HeroProgress::kBankedLevel}};
        for (const auto& [field, of_hero] : words)
            if (word_at(file, kHeaderBytes + SaveSlot::hero_word(field, h)) != rd32(hero + of_hero))
                found.fail("hero " + std::to_string(h) + "'s word " + hex(field));
        for (uint32_t u = 0; u < SaveSlot::kUpgradeCount; u++)
            if (record[SaveSlot::upgrade(h, u)] != rd8(GameProgress::hero_upgrades(h) + u))
                found.fail("hero " + std::to_string(h) + "'s upgrade " + std::to_string(u));
    }
}

// The save screen saves into its first slot: one saved game in the
// memory unit's folder with its metadata and save file; the saved message
// acknowledged, it leaves for the level select.
TEST(PlantedGameSave, TheSaveScreenWritesTheSavedGame) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kSaveScript);
    WonLevel won;
    const fs::path program = run.folder();
    const RunOutcome out = run.run_to({kLevelSelectEnter, 1, [program](const vavodo_test::FakeCall& call,
                                                                       Findings& found) {
        if (call.args[0] != kSaveScreenId) found.fail("the level select entered from " + hex(call.args[0]));
        const std::vector<fs::path> saves = saved_games(program);
        if (saves.size() != 1) {
            found.fail(std::to_string(saves.size()) + " saved games");
            return;
        }
        if (!fs::is_regular_file(saves[0] / kMetadataName)) found.fail("no metadata in " + saves[0].string());
        check_save_file(saves[0], found);
    }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
