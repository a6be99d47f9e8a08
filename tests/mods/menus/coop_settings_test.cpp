// Co-op and versus settings: the [Coop] settings with their twins, the
// players' devices, the input sync with its keyboard guard, and the versus
// choices with their accessors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "front_end_test.h"
#include "input/pad_state.h"
#include "mods/coop/coop_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/coop_settings.h"
#include "platform/settings_files.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using CoopSettings = FrontEndTest;

// A value of setting i other than its default.
int other_value(int i) { return (s_coop_def[i] + 1) % s_coop_cnt[i]; }

// Each setting is addressed by its index, so the three arrays below must stay in the order of
// s_coop_key. Every case writes the file first and sets or clears the twin after it. Values are
// cached (the next test shows that write_ini alone does not refresh them), so set_switch has to
// stay between write_ini and the read.
TEST_F(CoopSettings, EachSettingFromItsTwinElseTheFileOutOfRangeGivesTheDefault) {
    const char* const keys[] = {"difficulty", "player_icons", "camera_zoom", "p2_teleport",       "p2_bot", "double_pickups",
                                "impossible", "players",      "replace_companions", "p3_bot", "p4_bot"};
    const char* const twins[] = {"MK_COOP_DIFFICULTY", "MK_COOP_ICONS",    "MK_COOP_ZOOMSET",  "MK_COOP_TELEPORT",
                                 "MK_COOP_P2BOT",      "MK_COOP_PICKUPS",  "MK_IMPOSSIBLE",    "MK_COOP_PLAYERSSET",
                                 "MK_COOP_REPLACESET", "MK_COOP_P3BOTSET", "MK_COOP_P4BOTSET"};
    // These are literal numbers, so a changed default in s_coop_def fails here. The cases below
    // take their expected values from this list too.
    const int defaults[] = {1, 1, 1, 1, 0, 1, 0, 0, 1, 2, 2};
    for (int i = 0; i < kCoopSettings; i++) {
        SCOPED_TRACE(keys[i]);
        EXPECT_STREQ(s_coop_key[i], keys[i]);
        EXPECT_STREQ(mk_coop_setting_env(i), twins[i]);
        EXPECT_EQ(s_coop_def[i], defaults[i]);
        // other_value steps one past the default and wraps at the count. For p3_bot, default 2
        // with three values, (2 + 1) % 3 gives 0, so a read that ignored the file would return 2
        // and fail.
        const int count = s_coop_cnt[i], other = other_value(i);
        // Setting 4 is the exception among the cases at the count: any positive number there reads
        // as 1, where the other settings fall back to their default. In the last case the file
        // holds a valid value while the twin is -1, and the default is expected: a bad twin does
        // not hand over to the file.
        struct Case {
            const char* what;
            std::string file;  // the key's value in the file ("" none)
            std::string twin;  // "" unset
            int value;
        } const cases[] = {
            {"nothing", "", "", defaults[i]},
            {"the file", std::to_string(other), "", other},
            {"the file's last value", std::to_string(count - 1), "", count - 1},
            {"the file below 0", "-1", "", defaults[i]},
            {"the file at the count", std::to_string(count), "", i == 4 ? 1 : defaults[i]},
            {"the twin over the file", std::to_string(other), "0", 0},
            {"the twin's last value", "", std::to_string(count - 1), count - 1},
            {"the twin at the count", "", std::to_string(count), i == 4 ? 1 : defaults[i]},
            {"the twin below 0", std::to_string(other), "-1", defaults[i]},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            write_ini(c.file.empty() ? "[Coop]\n" : "[Coop]\n" + std::string(keys[i]) + "=" + c.file + "\n");
            // A null pointer unsets the twin, which differs from setting it to a value out of
            // range.
            set_switch(twins[i], c.twin.empty() ? nullptr : c.twin.c_str());
            EXPECT_EQ(mk_coop_setting(i), c.value);
        }
        // The last case leaves the twin at -1. It is cleared so that nothing of this setting
        // reaches the next one.
        set_switch(twins[i], nullptr);
    }
    // The valid indexes are 0 to 10. One past the end and one below the start give 0 and a
    // placeholder name, so a caller with a bad index still gets a usable string.
    EXPECT_EQ(mk_coop_setting(11), 0);
    EXPECT_EQ(mk_coop_setting(-1), 0);
    EXPECT_STREQ(mk_coop_setting_env(11), "MK_UNUSED");
    EXPECT_STREQ(mk_coop_setting_env(-1), "MK_UNUSED");
}

TEST_F(CoopSettings, PlayerTwoBotReadsAnyPositiveValueAsOnAndValuesAreCached) {
    set_switch("MK_COOP_P2BOT", "5");
    EXPECT_EQ(mk_coop_setting(4), 1);
    // Setting 4 has been read by now, yet settings 0 and 2 still pick up this new text: the cache
    // is held per setting, not for the whole file at the first read.
    write_ini("[Coop]\ndifficulty=7\ncamera_zoom=2\n");
    EXPECT_EQ(mk_coop_setting(0), 1) << "7 is out of range";
    EXPECT_EQ(mk_coop_setting(2), 2);
    write_ini("[Coop]\ncamera_zoom=0\n");
    EXPECT_EQ(mk_coop_setting(2), 2) << "read once for the process";
    // replace_companions has not been read before in this test, so the rewritten file counts for
    // it, while camera_zoom above stays at its cached 2.
    write_ini("[Coop]\nreplace_companions=0\n");
    EXPECT_EQ(mk_coop_setting_replace(), 0);
}

// The running value and the file are followed separately: a set always changes the first when the
// value is in range, and the second only while the setting's own twin is unset.
TEST_F(CoopSettings, ASetTakesEffectAtOnceAndWritesTheFileUnlessTheTwinIsSet) {
    write_ini("[Coop]\ndifficulty=1\n");
    {
        LogLines log;
        mk_coop_setting_set(0, 2);
        EXPECT_EQ(log.text(), "[OPTIONS] co-op difficulty = 2\n");
    }
    EXPECT_EQ(mk_coop_setting(0), 2);
    EXPECT_EQ(ini_int("difficulty"), 2);
    // The text after the one permitted write is the reference for the steps below, where neither a
    // set under a twin nor a refused value may touch the file.
    const std::string written = ini_text();
    // The twin keeps winning at the next start: the file keeps its value.
    set_switch("MK_COOP_DIFFICULTY", "0");
    {
        LogLines log;
        // The twin says 0 and the set asks for 3. The running value becomes 3 all the same, and
        // the missing log line goes with the missing write.
        mk_coop_setting_set(0, 3);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(mk_coop_setting(0), 3);
    EXPECT_EQ(ini_text(), written);
    // Out of range: ignored.
    struct Bad {
        int index, value;
    } const bad[] = {{0, -1}, {0, 4}, {11, 0}, {-1, 0}, {4, 2}};
    // Difficulty has the values 0 to 3, so 4 is the first one refused. The pair {4, 2} shows that
    // setting is stricter than reading: a 2 in the file would read as on, but a set of 2 is
    // dropped and setting 4 stays 0.
    for (const Bad& b : bad) mk_coop_setting_set(b.index, b.value);
    EXPECT_EQ(mk_coop_setting(0), 3);
    EXPECT_EQ(mk_coop_setting(4), 0);
    EXPECT_EQ(ini_text(), written);
    // The last valid value of a setting of three.
    mk_coop_setting_set(9, 2);
    // MK_COOP_DIFFICULTY is still set here and p3_bot is written nevertheless: only a setting's
    // own twin holds back its write. The value 2 is also the default, so a set to the default is
    // stored like any other.
    EXPECT_EQ(ini_int("p3_bot"), 2);
    mk_coop_setting_set(9, 0);
    EXPECT_EQ(mk_coop_setting(9), 0);
    EXPECT_EQ(ini_int("p3_bot"), 0);
}

// Takes the place of the rename that puts the new settings file over the old one. Returning false
// reports that the replacement failed.
bool refuse_rename(const char*, const char*) { return false; }

// A write the settings file refuses (the file cannot be replaced) is told:
// the running value stays, the file keeps the old one.
TEST_F(CoopSettings, AFailedWriteIsLoggedAndTheRunningValueStays) {
    write_ini("[Coop]\ndifficulty=1\np1_device=-1\n");
    LogLines log;
    plat_set_rename_hook(refuse_rename);
    mk_coop_setting_set(0, 3);
    // The devices are loaded from the file only once. Doing it before the choice is changed keeps
    // a later load from putting the file's -1 over the 0.
    coop_devices_load();
    xbox_input_dev_choice[0] = 0;
    coop_devices_save();
    // The hook outlives the calls above, so it is taken out before the checks; left in place it
    // would refuse later writes as well.
    plat_set_rename_hook(nullptr);
    // A failed save of the devices gives one line for the four keys together, not one for each
    // player.
    EXPECT_EQ(log.text(),
              "[OPTIONS] could not save difficulty in the settings file\n"
              "[OPTIONS] could not save p1_device..p4_device in the settings file\n");
    EXPECT_EQ(mk_coop_setting(0), 3);
    EXPECT_EQ(xbox_input_dev_choice[0], 0);
    EXPECT_EQ(ini_text(), "[Coop]\ndifficulty=1\np1_device=-1\n");
}

// The settings file in a folder made read-only, and held open for writing
// elsewhere (which keeps Windows from replacing it); the replacement is
// refused through the seam as well, since a user who may write any folder
// would get the write through. The failure is said, the running values
// stay, the file keeps its text and no temporary file is left beside it.
TEST_F(CoopSettings, ASettingsFileThatCannotBeWrittenIsReportedWhenTheWriteFails) {
    namespace fs = std::filesystem;
    const std::string before = "[Coop]\ndifficulty=1\np1_device=-1\n";
    write_ini(before);
    coop_devices_load();
    // The mode r+b opens an existing file for reading and writing without emptying it, so the text
    // compared at the end is not disturbed by the handle itself.
    std::FILE* held = std::fopen(ini().string().c_str(), "r+b");
    // A failed ASSERT leaves the test at once. At this point neither the folder's permissions nor
    // the hook has been changed, so there is nothing to put back.
    ASSERT_NE(held, nullptr);
    const fs::perms writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // With perm_options::remove only the write bits are cleared; the folder can still be read and
    // entered, which the later reads of the file and the listing need.
    fs::permissions(program(), writes, fs::perm_options::remove);
    std::string said;
    plat_set_rename_hook(refuse_rename);
    {
        LogLines log;
        mk_coop_setting_set(0, 3);
        xbox_input_dev_choice[0] = 0;
        coop_devices_save();
        // The text is copied out because the log object ends with this block, before the folder is
        // restored and the checks run.
        said = log.text();
    }
    plat_set_rename_hook(nullptr);
    std::fclose(held);
    // The owner's write bit comes back before the checks, so the folder can be changed again
    // whatever they find.
    fs::permissions(program(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(said,
              "[OPTIONS] could not save difficulty in the settings file\n"
              "[OPTIONS] could not save p1_device..p4_device in the settings file\n");
    EXPECT_EQ(mk_coop_setting(0), 3);
    EXPECT_EQ(xbox_input_dev_choice[0], 0);
    EXPECT_EQ(ini_text(), before);
    // The name of a temporary file is recognised by the characters .~ in it; each entry left in
    // the folder is tested for them.
    for (const fs::directory_entry& e : fs::directory_iterator(program()))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << "left behind: " << e.path();
}

// --- devices ----------------------------------------------------------------------

TEST_F(CoopSettings, DevicesLoadOnceWithAutomaticForAnythingBelowIt) {
    // Numbers below -1 become -1, and so does a missing key. Player 2 may not share a device with
    // player 1: with 0 for players 1, 2 and 3, player 2 falls back to -1, while player 3 keeps his
    // 0.
    struct Case {
        const char* file;
        int32_t choices[4];
    } const cases[] = {
        {"", {-1, -1, -1, -1}},
        {"p1_device=2\np2_device=1\np3_device=0\np4_device=3\n", {2, 1, 0, 3}},
        {"p1_device=-2\np2_device=-1\np3_device=-7\n", {-1, -1, -1, -1}},
        {"p1_device=0\np2_device=0\np3_device=0\n", {0, -1, 0, -1}},
        {"p1_device=1\np2_device=0\n", {1, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The load works once, so each case needs this reset to make the next load read its own
        // file.
        front_end_reset_for_tests();
        write_ini(std::string("[Coop]\n") + c.file);
        // The 9 stands in none of the cases, so an entry that the load failed to write shows up in
        // the comparison.
        for (int32_t& v : xbox_input_dev_choice) v = 9;
        coop_devices_load();
        for (int p = 0; p < 4; p++) EXPECT_EQ(xbox_input_dev_choice[p], c.choices[p]) << p;
        // A second load that read the file again would give player 1 the 4 written here.
        write_ini("[Coop]\np1_device=4\n");
        coop_devices_load();
        EXPECT_EQ(xbox_input_dev_choice[0], c.choices[0]) << "loaded once";
    }
}

// A step moves through a ring of choices and passes over those that are refused. With three
// controllers the ring is -1, 0, 1, 2, 3; if players 1 and 3 hold 2 and 3, player 2 stepping up
// from 1 tries 2, then 3, and wraps to -1.
TEST_F(CoopSettings, StepsThroughTheDevicesSkippingWhatOthersHold) {
    struct Case {
        const char* what;
        // The list of controllers has at least one and at most eight entries: with none connected
        // player 2 still steps from 0 to 1, and with twelve a step up from 8 wraps to -1.
        uint32_t controllers;
        // In these arrays -1 is Automatic, 0 the keyboard and 1 upwards a controller. A held
        // controller is skipped, but the keyboard is taken over: the players who had it go to -1.
        int32_t before[4];
        // The player counts from 0. A step of 0 tries the same choice again and again; when
        // another player holds it too, none is acceptable and the first one tried is kept, here 1.
        int player, step;
        // With the guard on, another player may not take the keyboard if player 1 is on it, or if
        // the other playing players hold every controller. With one controller held by player 3,
        // player 2 stepping up from -1 is refused 0, skips 1 and wraps to -1. With two controllers
        // one is left for player 1, so 0 is allowed.
        bool guard;
        // The guard counts only players below this number. With 3 here, a controller held by
        // player 4 does not count as covered, and the keyboard may be taken.
        uint32_t input_players;
        int32_t after[4];
    } const cases[] = {
        {"Automatic to the keyboard", 2, {-1, -1, -1, -1}, 1, 1, false, 2, {-1, 0, -1, -1}},
        {"the keyboard back to Automatic", 2, {-1, 0, -1, -1}, 1, -1, false, 2, {-1, -1, -1, -1}},
        {"the controller player 1 holds skipped", 3, {1, 0, -1, -1}, 1, 1, false, 2, {1, 2, -1, -1}},
        {"two held controllers skipped, wrapping", 3, {2, 1, 3, -1}, 1, 1, false, 2, {2, -1, 3, -1}},
        {"backwards over a held one", 3, {2, 3, -1, -1}, 1, -1, false, 2, {2, 1, -1, -1}},
        {"player 3 takes the keyboard from the others", 2, {0, -1, 1, 0}, 2, -1, false, 4, {-1, -1, 0, -1}},
        {"no controller connected: still controller 1", 0, {-1, 0, -1, -1}, 1, 1, false, 2, {-1, 1, -1, -1}},
        {"a choice above the list kept in it", 2, {-1, 5, -1, -1}, 1, -1, false, 2, {-1, 2, -1, -1}},
        {"from above the list to its start", 2, {-1, 5, -1, -1}, 1, 1, false, 2, {-1, -1, -1, -1}},
        {"at most eight controllers", 12, {-1, 8, -1, -1}, 1, 1, false, 2, {-1, -1, -1, -1}},
        {"guard: player 1 on the keyboard keeps it", 2, {0, -1, -1, -1}, 1, 1, true, 2, {0, 1, -1, -1}},
        {"no guard: the keyboard moves", 2, {0, -1, -1, -1}, 1, 1, false, 2, {-1, 0, -1, -1}},
        {"guard: the others cover every controller", 1, {-1, -1, 1, -1}, 1, 1, true, 3, {-1, -1, 1, -1}},
        {"guard: a controller left for player 1", 2, {-1, -1, 1, -1}, 1, 1, true, 3, {-1, 0, 1, -1}},
        {"guard: only one player in input", 1, {-1, -1, 1, -1}, 1, 1, true, 1, {-1, 0, 1, -1}},
        {"guard: player 4 not playing covers nothing", 1, {-1, -1, -1, 1}, 1, 1, true, 3, {-1, 0, -1, 1}},
        {"guard: never for player 1 himself", 1, {-1, -1, 1, -1}, 0, 1, true, 3, {0, -1, 1, -1}},
        {"nothing acceptable: the first tried", 2, {-1, 1, 1, -1}, 1, 0, false, 2, {-1, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_ini("[Coop]\n");
        front_end_reset_for_tests();
        // The load is done before the table's choices are set, so that it cannot replace them
        // during dev_change.
        coop_devices_load();
        devices(c.controllers);
        set_switch("MK_COOP_P1GUARD", c.guard ? "1" : nullptr);
        xbox_input_players = c.input_players;
        for (int p = 0; p < 4; p++) xbox_input_dev_choice[p] = c.before[p];
        LogLines log;
        dev_change(c.player, c.step);
        for (int p = 0; p < 4; p++) EXPECT_EQ(xbox_input_dev_choice[p], c.after[p]) << "player " << p + 1;
        char line[96];
        // The line names players 1 and 2 only, even when the step belonged to player 3. The loop
        // below checks all four in the file, since taking the keyboard can change several players
        // at once.
        std::snprintf(line, sizeof line, "[OPTIONS] co-op devices: player 1 %d, player 2 %d\n", c.after[0],
                      c.after[1]);
        EXPECT_EQ(log.text(), line);
        for (int p = 0; p < 4; p++) {
            const std::string key = "p" + std::to_string(p + 1) + "_device";
            EXPECT_EQ(ini_int(key.c_str()), c.after[p]) << key;
        }
    }
    // The four values differ from one another, so a change or swap of any entry would be seen.
    const int32_t before[4] = {1, 2, 3, 0};
    for (int p = 0; p < 4; p++) xbox_input_dev_choice[p] = before[p];
    dev_change(4, 1);
    dev_change(-1, 1);
    for (int p = 0; p < 4; p++) EXPECT_EQ(xbox_input_dev_choice[p], before[p]) << "players outside 1 to 4 ignored";
}

// --- the input sync -----------------------------------------------------------------

TEST_F(CoopSettings, TheSyncTellsTheInputLayerThePlayersAndWhetherInputIsSplit) {
    // The split needs a second human pad: a bot or a script as player 2 in a game of two turns it
    // off. With three or more players it stays on even if player 2 is the bot. Online the input
    // layer gets one player, whatever co-op asks for.
    struct Case {
        const char* what;
        const char* coop;  // MK_COOP
        const char* players;
        const char* bot;   // MK_COOP_P2BOT
        const char* script;  // MK_COOP_PAD2SCRIPT
        bool online;
        uint32_t input_players, two;
    } const cases[] = {
        {"co-op off", nullptr, nullptr, nullptr, nullptr, false, 2, 0},
        {"co-op of two", "clone", nullptr, nullptr, nullptr, false, 2, 1},
        {"two players, player 2 the bot", "clone", nullptr, "1", nullptr, false, 2, 0},
        {"three players with the bot", "clone", "3", "1", nullptr, false, 3, 1},
        {"four players", "clone", "4", nullptr, nullptr, false, 4, 1},
        {"player 2's pad scripted", "clone", nullptr, nullptr, "1", false, 2, 0},
        {"online", "clone", "3", nullptr, nullptr, true, 1, 0},
        {"online, co-op off", nullptr, nullptr, nullptr, nullptr, true, 1, 0},
    };
    // The sync loads the devices itself if that has not happened yet. Loading them here keeps the
    // choices 1 and 0 set in the loop from being overwritten in the first case.
    coop_devices_load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_COOP", c.coop);
        set_switch("MK_COOP_PLAYERS", c.players);
        set_switch("MK_COOP_P2BOT", c.bot);
        set_switch("MK_COOP_PAD2SCRIPT", c.script);
        net_test_setup online;
        online.role = c.online ? 1 : 0;
        net_set_for_tests(online);
        xbox_input_dev_choice[0] = 1;
        xbox_input_dev_choice[1] = 0;
        // The flag carries over from case to case and a line is logged only when it changes. From
        // the bot game to three players it goes from 0 to 1 and is logged; from three to four
        // players it stays 1 and nothing is said.
        const uint32_t before = xbox_input_two_players;
        LogLines log;
        mk_coop_input_sync();
        EXPECT_EQ(xbox_input_players, c.input_players);
        EXPECT_EQ(xbox_input_two_players, c.two);
        if (before == c.two)
            EXPECT_EQ(log.text(), "");
        else
            EXPECT_EQ(log.text(), std::string("[COOPDEV] input as ") + (c.two ? "two players" : "one player") +
                                      " (devices: player 1 1, player 2 0)\n");
    }
}

TEST_F(CoopSettings, TheSyncLoadsTheDevicesFirst) {
    write_ini("[Coop]\np1_device=2\np2_device=1\n");
    mk_coop_input_sync();
    EXPECT_EQ(xbox_input_dev_choice[0], 2);
    EXPECT_EQ(xbox_input_dev_choice[1], 1);
}

TEST_F(CoopSettings, TheKeyboardGuardGivesPlayerOneTheKeyboardAtMostOnceASecond) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "3");
    set_switch("MK_COOP_P1GUARD", "1");
    write_ini("[Coop]\n");
    // Player 1 without a device: the netplay provider answers for every port
    // (the host's pads are never asked).
    xbox_pad_net = [](uint32_t, xbox_pad_state*) { return 0; };
    // This first sync also uses up the one load of the devices, so the choice set for player 3
    // below stays until the guard acts.
    mk_coop_input_sync();
    EXPECT_EQ(xbox_input_dev_choice[2], -1) << "nobody held the keyboard";
    xbox_input_dev_choice[2] = 0;
    // The sync above already counted as a look, so the test clock has to move a full second before
    // the guard looks again.
    now() += 1000;
    {
        LogLines log;
        mk_coop_input_sync();
        const std::string text = log.text();
        // Both lines are searched for as one string, which fixes their order: the devices are
        // reported first, then the reason. Counting matches instead of comparing the whole text
        // leaves room for other lines of the sync.
        EXPECT_EQ(count_of(text, "[OPTIONS] co-op devices: player 1 -1, player 2 -1\n"
                                 "[COOPDEV] player 1 had no device: the keyboard back to him (player 3's choice now "
                                 "Auto)\n"),
                  1u)
            << text;
    }
    EXPECT_EQ(xbox_input_dev_choice[2], -1);
    // The guard's change is saved as well, so the keyboard does not return to player 3 at the next
    // load.
    EXPECT_EQ(ini_int("p3_device"), -1);
    // The next look comes 1000 ms after the last.
    struct Step {
        // Times are counted from the last look that took place, not from the last sync. The tries
        // at 999 and 1000 are 1 ms apart, and the second one works, so a sync that comes too early
        // does not start the wait again.
        uint64_t later;
        int32_t player2;
    } const steps[] = {{999, 0}, {1000, -1}, {500, 0}};
    uint64_t last = now();
    for (const Step& s : steps) {
        now() = last + s.later;
        xbox_input_dev_choice[1] = 0;
        mk_coop_input_sync();
        EXPECT_EQ(xbox_input_dev_choice[1], s.player2) << s.later;
        // Only a step in which the guard acted moves the reference; the 500 ms of the last step
        // therefore count from the look at 1000.
        if (s.player2 < 0) last = now();
    }
    // Player 1 on the keyboard himself, or with a device: nothing to give back.
    now() += 5000;
    // The provider now answers 1, so player 1 has a device. The clock has moved well past the
    // second, which leaves the device as the reason that player 2 keeps the keyboard.
    xbox_pad_net = [](uint32_t, xbox_pad_state*) { return 1; };
    xbox_input_dev_choice[1] = 0;
    mk_coop_input_sync();
    EXPECT_EQ(xbox_input_dev_choice[1], 0);
    // Without the switch the guard never looks.
    xbox_pad_net = [](uint32_t, xbox_pad_state*) { return 0; };
    set_switch("MK_COOP_P1GUARD", nullptr);
    now() += 5000;
    mk_coop_input_sync();
    EXPECT_EQ(xbox_input_dev_choice[1], 0);
}

// --- versus ------------------------------------------------------------------------

TEST_F(CoopSettings, TheVersusChoicesStartAtTheirDefaults) {
    EXPECT_EQ(s_vs_mode, kVsDeathmatch);
    EXPECT_EQ(mk_vs_team_mode(), 0);
    EXPECT_EQ(mk_vs_troll_mode(), 0);
    EXPECT_EQ(mk_vs_ffa_mode(), 0);
    // The count is 4 even though free-for-all is off, so callers have to ask mk_vs_ffa_mode for
    // the mode itself.
    EXPECT_EQ(mk_vs_ffa_players(), 4);
    EXPECT_EQ(mk_vs_goal_pick(), 5);
    EXPECT_EQ(mk_vs_arena_level(), 1);
    const char* const keys[] = {"caldrin", "ithvane", "borrik", "halvard"};
    for (int p = 0; p < 4; p++) EXPECT_STREQ(mk_vs_hero_name(p), keys[p]);
    EXPECT_STREQ(mk_vs_hero_name(4), "caldrin") << "modulo 4";
    EXPECT_STREQ(mk_vs_hero_name(-1), "halvard");
    EXPECT_EQ(mk_vs_mode(), 0);
    set_switch("MK_VS_MODE", "1");
    EXPECT_EQ(mk_vs_mode(), 1) << "the switch, not the menu's mode";
}

// The modes are 0 deathmatch, 1 troll battle, 2 team deathmatch and 3 free-for-all. MK_VS_TROLL
// turns the troll battle on whatever the menu says, without clearing a free-for-all chosen there.
TEST_F(CoopSettings, TheAccessorsFollowTheMenuAndTheSwitches) {
    struct Case {
        const char* what;
        // In a troll battle the count is 2, plus 1 for tp3, plus 1 for tp4 only when tp3 is set,
        // so tp4 alone leaves it at 2. Outside it, p4on decides between 4 and 3.
        int mode, tp3, tp4, p4on;
        // In a troll battle the second switch replaces the menu's count and is held within 2 to 4:
        // a 1 gives 2 players even with tp3 and tp4 set, and a 9 gives 4.
        const char *troll, *troll_players;
        // A troll battle of more than two players also counts as free-for-all, which is why ffa is
        // 1 at three and four players and 0 at two.
        int troll_mode, team, ffa, ffa_players;
    } const cases[] = {
        {"deathmatch", 0, 0, 0, 1, nullptr, nullptr, 0, 0, 0, 4},
        {"team deathmatch", 2, 0, 0, 1, nullptr, nullptr, 0, 1, 0, 4},
        {"free-for-all of four", 3, 0, 0, 1, nullptr, nullptr, 0, 0, 1, 4},
        {"free-for-all of three", 3, 0, 0, 0, nullptr, nullptr, 0, 0, 1, 3},
        {"troll battle of two", 1, 0, 0, 1, nullptr, nullptr, 1, 0, 0, 2},
        {"troll battle of three", 1, 1, 0, 1, nullptr, nullptr, 1, 0, 1, 3},
        {"troll battle of four", 1, 1, 1, 1, nullptr, nullptr, 1, 0, 1, 4},
        {"player 4 without player 3", 1, 0, 1, 1, nullptr, nullptr, 1, 0, 0, 2},
        {"MK_VS_TROLL", 0, 0, 0, 1, "1", nullptr, 1, 0, 0, 2},
        {"MK_VS_TROLLPLAYERS 1", 0, 1, 1, 1, "1", "1", 1, 0, 0, 2},
        {"MK_VS_TROLLPLAYERS 3", 0, 0, 0, 1, "1", "3", 1, 0, 1, 3},
        {"MK_VS_TROLLPLAYERS 9", 0, 0, 0, 1, "1", "9", 1, 0, 1, 4},
        {"MK_VS_TROLLPLAYERS outside a troll battle", 0, 0, 0, 0, nullptr, "3", 0, 0, 0, 3},
        {"free-for-all with MK_VS_TROLL", 3, 0, 0, 1, "1", nullptr, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_vs_mode = c.mode, s_vs_tp3 = c.tp3, s_vs_tp4 = c.tp4, s_vs_p4on = c.p4on;
        set_switch("MK_VS_TROLL", c.troll);
        set_switch("MK_VS_TROLLPLAYERS", c.troll_players);
        EXPECT_EQ(mk_vs_troll_mode(), c.troll_mode);
        EXPECT_EQ(mk_vs_team_mode(), c.team);
        EXPECT_EQ(mk_vs_ffa_mode(), c.ffa);
        EXPECT_EQ(mk_vs_ffa_players(), c.ffa_players);
    }
    const int goals[] = {3, 5, 7};
    for (int g = 0; g < 3; g++) {
        s_vs_goal_i = g;
        EXPECT_EQ(mk_vs_goal_pick(), goals[g]);
    }
    // s_vs_arena is a row of the menu, not a level number: row 13 leads to level 0 and row 4 to
    // level 2.
    s_vs_arena = 13;
    EXPECT_EQ(mk_vs_arena_level(), 0) << "Mount Cinder";
    s_vs_arena = 4;
    EXPECT_EQ(mk_vs_arena_level(), 2);
    // The switch gives the level directly and wins over the row, which is still 4 here.
    set_switch("MK_VS_ARENA", "9");
    EXPECT_EQ(mk_vs_arena_level(), 9);
    s_vs_hero[1] = 18;
    EXPECT_STREQ(mk_vs_hero_name(1), "sylvar");
    // The search is by exact spelling, capitals included. An unknown name and a null pointer both
    // give -1, which is no valid row, so callers must check before using it as an index.
    EXPECT_EQ(vs_hero_row_of("grakcap"), 12);
    EXPECT_EQ(vs_hero_row_of("Grakcap"), -1);
    EXPECT_EQ(vs_hero_row_of(nullptr), -1);
}

// In a troll battle with the extra heroes, the arena must be 1 or 2, else it becomes 1, and all
// four heroes become row 11. Outside it, row 11 and rows out of range become 0; the highest valid
// row is 18 with the extra heroes and 3 without, so 4, 18, 19, -1 turn into 4, 18, 0, 0 or into
// four zeros.
TEST_F(CoopSettings, FixingMakesArenaAndHeroesSuitTheMode) {
    struct Case {
        const char* what;
        bool heroes;
        // Decides who gives way when player 1's hero does not suit arena 0 without the extra
        // heroes. Unset, the arena moves to 1 and hero 2 stays; set to 1, arena 0 stays and hero 3
        // becomes 0. The other players' heroes are left alone.
        const char* by_arena;
        int mode, arena;
        int heroes_before[4];
        int arena_after;
        int heroes_after[4];
    } const cases[] = {
        {"troll battle on arena 0", true, nullptr, 1, 0, {0, 1, 2, 3}, 1, {11, 11, 11, 11}},
        {"troll battle keeps arena 2", true, nullptr, 1, 2, {11, 11, 11, 11}, 2, {11, 11, 11, 11}},
        {"troll battle from arena 3 wraps to 1", true, nullptr, 1, 3, {11, 11, 11, 11}, 1, {11, 11, 11, 11}},
        {"troll battle without extra heroes keeps heroes", false, nullptr, 1, 1, {0, 5, 2, 3}, 1, {0, 5, 2, 3}},
        {"the troll outside a troll battle", true, nullptr, 2, 5, {11, 1, 11, 3}, 5, {0, 1, 0, 3}},
        {"extra heroes off", false, nullptr, 0, 5, {4, 18, 19, -1}, 5, {0, 0, 0, 0}},
        {"extra heroes on", true, nullptr, 0, 5, {4, 18, 19, -1}, 5, {4, 18, 0, 0}},
        {"arena 0: player 1 on hero 2 moves the arena", false, nullptr, 0, 0, {2, 1, 2, 3}, 1, {2, 1, 2, 3}},
        {"arena 0: hero 0 stays", false, nullptr, 0, 0, {0, 1, 2, 3}, 0, {0, 1, 2, 3}},
        {"arena 0 with the extra heroes", true, nullptr, 0, 0, {3, 1, 2, 3}, 0, {3, 1, 2, 3}},
        {"arena 0 by hero: player 1 gives way", false, "1", 0, 0, {3, 1, 2, 3}, 0, {0, 1, 2, 3}},
        {"an arena out of range", false, nullptr, 0, 15, {0, 1, 2, 3}, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_on = c.heroes ? 1 : 0;
        set_switch("MK_VS_HEROBYARENA", c.by_arena);
        s_vs_mode = c.mode, s_vs_arena = c.arena;
        for (int p = 0; p < 4; p++) s_vs_hero[p] = c.heroes_before[p];
        vs_fix();
        EXPECT_EQ(s_vs_arena, c.arena_after);
        for (int p = 0; p < 4; p++) EXPECT_EQ(s_vs_hero[p], c.heroes_after[p]) << "player " << p + 1;
    }
}

// Stepping up from deathmatch runs 0, 2, 3, 1 and back to 0, not in numeric order. Without the
// extra heroes 1 drops out, so the fourth step is already the second round.
TEST_F(CoopSettings, TheModeCyclesWithTheTrollBattleOnlyWithExtraHeroes) {
    struct Case {
        bool heroes;
        int step;
        int modes[4];
    } const cases[] = {
        {true, 1, {2, 3, 1, 0}},
        {true, -1, {1, 3, 2, 0}},
        {false, 1, {2, 3, 0, 2}},
        {false, -1, {3, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heroes " << c.heroes << " step " << c.step);
        front_end_reset_for_tests();
        s_on = c.heroes ? 1 : 0;
        for (int m : c.modes) {
            vs_hero_change(4, c.step);
            EXPECT_EQ(s_vs_mode, m);
        }
    }
    // Into the troll battle and out again: the trolls back to the defaults.
    front_end_reset_for_tests();
    s_on = 1;
    s_vs_mode = kVsFreeForAll;
    // A hero other than the default for player 2, to show that leaving the troll battle does not
    // bring back the earlier pick: each player ends on the row of his own index.
    s_vs_hero[1] = 7;
    vs_hero_change(4, 1);
    EXPECT_EQ(s_vs_mode, kVsTrollBattle);
    EXPECT_EQ(s_vs_arena, 1) << "Hollik's Tomb";
    for (int p = 0; p < 4; p++) EXPECT_EQ(s_vs_hero[p], kVsTroll);
    vs_hero_change(4, 1);
    EXPECT_EQ(s_vs_mode, kVsDeathmatch);
    for (int p = 0; p < 4; p++) EXPECT_EQ(s_vs_hero[p], p);
}

// The first argument of vs_hero_change is a menu row: 0 and 1 are the heroes of players 1 and 2, 2
// the arena, 3 the goal, 4 the mode, 5 and 6 the heroes of players 3 and 4, and 7 to 9 the
// switches for who plays.
TEST_F(CoopSettings, StepsOfTheOtherChoices) {
    // Heroes: without the extra heroes 0 to 3 only.
    s_on = 0;
    s_vs_hero[1] = 3;
    vs_hero_change(1, 1);
    EXPECT_EQ(s_vs_hero[1], 0);
    vs_hero_change(1, -1);
    EXPECT_EQ(s_vs_hero[1], 3);
    // With them every hero but the troll; rows 5 and 6 are players 3 and 4.
    s_on = 1;
    s_vs_hero[2] = 10;
    vs_hero_change(5, 1);
    // Row 11 is the troll and is passed over outside the troll battle, so one step leads from 10
    // to 12.
    EXPECT_EQ(s_vs_hero[2], 12);
    s_vs_hero[3] = 18;
    vs_hero_change(6, 1);
    EXPECT_EQ(s_vs_hero[3], 0);
    // In the troll battle only the troll: nothing else to step to.
    s_vs_mode = kVsTrollBattle, s_vs_arena = 1;
    s_vs_hero[0] = kVsTroll;
    vs_hero_change(0, 1);
    EXPECT_EQ(s_vs_hero[0], kVsTroll);
    // Player 1 on arena 0 with MK_VS_HEROBYARENA: heroes 1 to 3 skipped.
    front_end_reset_for_tests();
    s_on = 0;
    set_switch("MK_VS_HEROBYARENA", "1");
    vs_hero_change(0, 1);
    EXPECT_EQ(s_vs_hero[0], 0) << "1 to 3 skipped, back round to 0";
    // The arena: in the troll battle 1 and 2 only.
    front_end_reset_for_tests();
    s_on = 1;
    s_vs_mode = kVsTrollBattle, s_vs_arena = 2;
    for (int& h : s_vs_hero) h = kVsTroll;
    vs_hero_change(2, 1);
    EXPECT_EQ(s_vs_arena, 1);
    vs_hero_change(2, -1);
    EXPECT_EQ(s_vs_arena, 2);
    // Arena 0 refused to player 1 on hero 2 without the extra heroes.
    front_end_reset_for_tests();
    // With this switch unset it is the arena that has to suit the hero, so stepping the arena must
    // pass over 0.
    set_switch("MK_VS_HEROBYARENA", nullptr);
    s_on = 0;
    s_vs_hero[0] = 2, s_vs_arena = 1;
    vs_hero_change(2, -1);
    // From 1 a step back refuses 0 and wraps to the last row, 13. The step forward from there
    // refuses 0 again and ends on 1.
    EXPECT_EQ(s_vs_arena, 13);
    vs_hero_change(2, 1);
    EXPECT_EQ(s_vs_arena, 1);
    // The goal wraps; the plays toggles change nothing else.
    vs_hero_change(3, 1);
    vs_hero_change(3, 1);
    // The goal starts at index 1, so two steps up go to 2 and then round to 0, and one step back
    // returns to 2.
    EXPECT_EQ(s_vs_goal_i, 0);
    vs_hero_change(3, -1);
    EXPECT_EQ(s_vs_goal_i, 2);
    vs_hero_change(7, 1);
    EXPECT_EQ(s_vs_p4on, 0);
    vs_hero_change(9, 1);
    EXPECT_EQ(s_vs_tp4, 0) << "player 4 of a troll battle only with player 3";
    vs_hero_change(8, 1);
    vs_hero_change(9, 1);
    EXPECT_EQ(s_vs_tp3, 1);
    EXPECT_EQ(s_vs_tp4, 1);
    vs_hero_change(8, 1);
    EXPECT_EQ(s_vs_tp3, 0);
    EXPECT_EQ(s_vs_tp4, 0) << "player 3 off takes player 4 with him";
    // An unknown row is ignored.
    vs_hero_change(42, 1);
    EXPECT_EQ(s_vs_arena, 1);
}

// Players 3 and 4 reach co-op as names in the two entries of mk_coop_px_selected. They are filled
// only from the Versus menu, and only in modes with more than two players.
TEST_F(CoopSettings, TheMatchHandsPlayersThreeAndFourToCoop) {
    struct Case {
        const char* what;
        int menu, mode, tp3;
        // With tp3 at 0 the switch can still make a troll battle of four. Both names are handed
        // over even for three players; the number in the log line is what tells the two apart.
        const char* troll_players;
        const char *third, *fourth, *line;
    } const cases[] = {
        {"deathmatch", 1, 0, 0, nullptr, "", "", ""},
        {"team deathmatch", 1, 2, 0, nullptr, "grosk", "orc", "[VSMENU] Team Deathmatch: player 3 grosk, player 4 orc\n"},
        {"free-for-all", 1, 3, 0, nullptr, "grosk", "orc", "[VSMENU] Free-for-all: player 3 grosk, player 4 orc\n"},
        {"troll battle of two", 1, 1, 0, nullptr, "", "", ""},
        {"troll battle of three", 1, 1, 1, nullptr, "troll", "troll2", "[VSMENU] Troll Battle: 3 players\n"},
        {"troll battle of four by switch", 1, 1, 0, "4", "troll", "troll2", "[VSMENU] Troll Battle: 4 players\n"},
        {"not the Versus menu", 0, 3, 0, nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that names left by the one before cannot pass for a pick in a
        // mode that makes none.
        std::memset(mk_coop_px_selected, 0, sizeof mk_coop_px_selected);
        mk_vs_menu_on = c.menu;
        s_vs_mode = c.mode, s_vs_tp3 = c.tp3;
        s_vs_hero[2] = vs_hero_row_of("grosk"), s_vs_hero[3] = vs_hero_row_of("orc");
        set_switch("MK_VS_TROLLPLAYERS", c.troll_players);
        LogLines log;
        vs_px_picks();
        EXPECT_STREQ(mk_coop_px_selected[0], c.third);
        EXPECT_STREQ(mk_coop_px_selected[1], c.fourth);
        EXPECT_EQ(log.text(), c.line);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
