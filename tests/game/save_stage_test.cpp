// The planted game's sixth stage: saving and loading. No level's pause list
// offers a save (level 0's holds the options and leaving; a later level's
// adds the upgrades, which return to play); a won level leads through the
// results screen's question to the save screen, which writes the saved
// game into the memory unit's folder under the program's saves folder, and
// the main menu's load-game screen loads it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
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
#include "platform/host_files.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;
using app::GameProgress;
using app::SaveSlot;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kResultsScreenId = 9, kSaveScreenId = 7;
constexpr uint32_t kSaveEnter = 0x0007D460, kLevelSelectEnter = 0x000768C0;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kResultsScreen = 0x004B64C4, kNextScreen = 0x04, kResultsPrompt = 0x3B0, kPromptTitle = 0x3A0;
constexpr uint32_t kSaveQuestion = 293, kPromptSave = 2;

// A won level: the level-end switch on for one run.
class WonLevel {
public:
    WonLevel() { mk_setenv("MK_ENDMISSION_AT", kLevelWonAt); }
    ~WonLevel() { mk_setenv("MK_ENDMISSION_AT", nullptr); }
};

// Level 0 won leaves play for the results screen, on level 1; its page
// asks whether to save (level 1 with hero 1's byte 1 clear), and "yes"
// leads to the save screen.
TEST(PlantedGameSave, AWonLevelLeadsThroughTheResultsToTheSaveScreen) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kSaveScript);
    WonLevel won;
    const RunOutcome out = run.run_to({kSaveEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           if (call.args[0] != kResultsScreenId)
                                               found.fail("entered from " + hex(call.args[0]));
                                           if (rd32(kLevelNumber) != 1)
                                               found.fail("the level " + hex(rd32(kLevelNumber)));
                                           if (rd32(kResultsScreen + kNextScreen) != kSaveScreenId ||
                                               rd32(kResultsScreen + kResultsPrompt) != kPromptSave ||
                                               rd32(kResultsScreen + kPromptTitle) != kSaveQuestion)
                                               found.fail("the results screen's next screen " +
                                                          hex(rd32(kResultsScreen + kNextScreen)) + ", prompt " +
                                                          hex(rd32(kResultsScreen + kResultsPrompt)) + " titled " +
                                                          hex(rd32(kResultsScreen + kPromptTitle)));
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

// The saved game's file: a word of its size, the 20-byte signature of the
// data, the 808 bytes of the front end's saved-game record.
constexpr uint32_t kHeaderBytes = 24, kSignatureAt = 4;
constexpr uint32_t kTitleKeySlot = 0x001700B0, kKeyBytes = 16;
constexpr char kSaveFileName[] = "SaveGame.dat", kMetadataName[] = "SaveMeta.xbx";
// The hero's banked experience in his progress record.
constexpr uint32_t kHeroBankedExperience = 0x06C;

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

// A save file's record (after its header) against the running game's
// progress block: hero by hero the levels' completion bytes and records,
// the banked experience, points and level, the upgrades.
void check_record_is_progress(const Bytes& file, Findings& found) {
    const uint8_t* record = file.data() + kHeaderBytes;
    for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++) {
        for (uint32_t j = 0; j < SaveSlot::kLevels; j++)
            if (record[SaveSlot::completed(h, j)] != rd8(GameProgress::completed(h, j)) ||
                word_at(file, kHeaderBytes + SaveSlot::record(h, j)) != rd32(GameProgress::record(h, j)))
                found.fail("hero " + std::to_string(h) + "'s level " + std::to_string(j));
        const uint32_t hero = GameProgress::hero_progress(h);
        const std::pair<uint32_t, uint32_t> words[] = {{SaveSlot::kBankedExperience, kHeroBankedExperience},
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

// The save file's size, header and signature as the format gives them
// (the signature with the host's HMAC under the title's key), its record
// marked valid and holding the running game's progress.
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
    if (file[kHeaderBytes + SaveSlot::kValid] != 1) found.fail("the record is not marked valid");
    check_record_is_progress(file, found);
}

// A new game played to a won level and saved in the save screen's first
// slot: one saved game in the memory unit's folder with its metadata and
// save file; the saved message acknowledged, the screen leaves for the
// level select, where the run ends. Answers the saved game's folder.
fs::path play_and_save(GameRun& run) {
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
    const std::vector<fs::path> saves = saved_games(program);
    return saves.size() == 1 ? saves[0] : fs::path();
}

// The twelve digits naming a saved game's folder: the 48-bit value of its
// name, each unit shifted in modulo 2^48 - 59.
std::string save_folder_name(const std::u16string& name) {
    constexpr uint64_t kModulus = 0xFFFFFFFFFFC5ull;
    uint64_t h = 0;
    for (char16_t c : name) h = (h * 65536 + c) % kModulus;
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012llX", static_cast<unsigned long long>(h));
    return digits;
}

// A saved game named `name` under the title's folder: its metadata (the
// byte-order mark, the name's line and the kind's) and the save file; its
// folder last written `age` before now.
void plant_saved_game(const fs::path& title, const std::u16string& name, const Bytes& file,
                      std::chrono::hours age) {
    const fs::path folder = title / save_folder_name(name);
    fs::create_directories(folder);
    const std::u16string meta = u"\uFEFFName=" + name + u"\r\nKind=2\r\n";
    std::string bytes;
    for (char16_t c : meta) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
    vavodo_test::write_all(folder / kMetadataName, bytes);
    vavodo_test::write_all(folder / kSaveFileName, std::string(file.begin(), file.end()));
    // Through the host's file layer, as the kernel reads the folder's time
    // (the standard library's cannot set a folder's time under Wine).
    constexpr uint32_t kWriteAttributes = 0x100, kShareAll = 7;
    constexpr uint64_t kTicksPerHour = 36000000000ull;
    uint32_t error = 0;
    plat_file* f = plat_file_open(plat_utf8_to_utf16(folder.string().c_str()).c_str(), kWriteAttributes, kShareAll,
                                  PLAT_OPEN_EXISTING, PLAT_OPEN_FOLDER, &error);
    ASSERT_NE(f, nullptr) << folder.string() << ": error " << error;
    plat_file_info info{};
    EXPECT_TRUE(plat_file_query(f, &info, &error)) << error;
    EXPECT_TRUE(plat_file_set_times(f, 0, 0, info.last_write - kTicksPerHour * age.count(), &error)) << error;
    plat_file_close(f);
}

// On the load-game screen's list of three rows: each row in turn, each
// refusal's message acknowledged.
constexpr char kLoadRowsScript[] = "9500 A 10100 A 10400 DOWN 10700 A 11300 A 11600 DOWN 11900 A\n";

constexpr uint32_t kLoadScreen = 0x004B04B8, kApplySlotOptions = 0x000782A0;
constexpr uint32_t kLoadRowCount = 0x218, kLoadRowSlots = 0x20D, kLoadSelected = 0x208, kLoadMessage = 0x1E0;
// The message that a saved game cannot be read.
constexpr uint32_t kRefusedMessage = 291;

// The saved game written, then in a new run with two copies beside it,
// one with a data byte changed and one cut short: the load-game screen
// lists the three (the newest first); choosing either copy is refused with
// the game's message that the saved game cannot be read, and the whole one
// loads into the progress block: each hero's levels, records, banked
// experience, points and level, and upgrades as they were saved.
TEST(PlantedGameSave, TheSavedGameLoadsBackAndDamagedCopiesAreRefused) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun first(game);
    const fs::path saved = play_and_save(first);
    PlantedGame again;
    again.plant_named_units();
    GameRun run(again);
    const fs::path kept = run.folder() / "whole_save.dat";
    if (first.folder() != run.folder()) {  // the second run's child finds its folder laid out
        ASSERT_FALSE(saved.empty());
        const Bytes whole = file_bytes(saved / kSaveFileName);
        ASSERT_EQ(whole.size(), kHeaderBytes + SaveSlot::kBytes);
        Bytes changed = whole, cut = whole;
        changed[kHeaderBytes + SaveSlot::kBankedExperience] ^= 0x01;
        cut.resize(whole.size() - 1);
        const fs::path title = run.folder() / "saves" / "UDATA" / saved.parent_path().filename();
        plant_saved_game(title, u"Kept A", changed, std::chrono::hours(1));
        plant_saved_game(title, u"Kept B", cut, std::chrono::hours(2));
        plant_saved_game(title, u"Kept C", whole, std::chrono::hours(3));
        vavodo_test::write_all(kept, std::string(whole.begin(), whole.end()));
    }
    ScriptedPad pad(run.folder(), std::string(kLoadGameScript) + kLoadRowsScript);
    const RunOutcome out = run.run_to({kApplySlotOptions, 1, [kept](const vavodo_test::FakeCall& call,
                                                                    Findings& found) {
        const uint32_t screen = kLoadScreen;
        // The pad chose rows 0 and 1 first: the third loads only when both
        // were refused.
        if (call.ecx != screen || rd32(screen + kLoadRowCount) != 3 || rd32(screen + kLoadSelected) != 2 ||
            rd8(screen + kLoadRowSlots + 2) != call.args[0])
            found.fail("slot " + hex(call.args[0]) + " loaded from row " + hex(rd32(screen + kLoadSelected)) +
                       " of " + hex(rd32(screen + kLoadRowCount)));
        if (rd32(screen + kLoadMessage) != kRefusedMessage)
            found.fail("the last message " + std::to_string(rd32(screen + kLoadMessage)));
        const Bytes file = file_bytes(kept);
        if (file.size() != kHeaderBytes + SaveSlot::kBytes) {
            found.fail("the whole saved game's copy");
            return;
        }
        if (rd8(GameProgress::kHero) != 1) found.fail("the hero byte " + hex(rd8(GameProgress::kHero)));
        check_record_is_progress(file, found);
    }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
