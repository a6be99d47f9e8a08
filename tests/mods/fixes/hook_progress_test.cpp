// The progress hooks through the game's wrapped functions with their real
// bodies: the level byte the select screen asks, a save made while an extra
// hero owns hero 4's record slot, a load that puts the select state back to
// Halvard, and the two hero logs.
#include <cstdio>
#include <cstring>
#include <string>

#include "guest/app/game_progress.h"
#include "guest/app/saved_games.h"
#include "hero_hook_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_progress.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/env.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Sets the progress state by hand, calls the game's level-byte question, save and load at their
// wrapped addresses, and checks the answer, the guest memory, the state left behind and the log. A
// few callees are faked so that the real save and load bodies can run. The two hero hooks at the
// end are driven straight through mk_hk with made-up registers. The tests start with the extra
// heroes on, and the one that needs them off clears s_on itself.
class ProgressHooks : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        s_on = 1;
    }
    // The level byte through the wrapper (the caller removes both words).
    uint32_t level_byte_call(uint32_t level_word, uint32_t hero) {
        return GuestCall(0x000D2420).args({level_word, hero}).result(Result::Al).run().eax & 0xFF;
    }
};

// Level 2: the four heroes have 5, 9, 1 and 3 (the best 9); level 14: 2, 4,
// 8, 6 (the best 8). The game's own bytes elsewhere are marked by value.
void plant_level_bytes() {
    // The best of each level belongs to another hero than 4, so a 9 or an 8 for hero 4 can't be
    // mistaken for his own 3 or 6. level_byte takes the hero first, while level_byte_call takes
    // the level word first.
    const uint8_t level2[4] = {5, 9, 1, 3}, level14[4] = {2, 4, 8, 6};
    for (uint32_t h = 1; h <= 4; h++) {
        wr8(level_byte(h, 2), level2[h - 1]);
        wr8(level_byte(h, 14), level14[h - 1]);
    }
    wr8(level_byte(5, 2), 0x77);
    wr8(level_byte(5, 15), 0x66);
    wr8(level_byte(15, 2), 0x65);
    wr8(level_byte(16, 2), 0x55);
    wr8(level_byte(4, 15), 0x44);
    wr8(level_byte(1, 12), 0x21);
    wr8(level_byte(2, 11), 0x22);
    wr8(level_byte(3, 13), 0x23);
    wr8(level_byte(4, 11), 0x24);
}

// Read the rows against their neighbours. Hero 4 with seven extras and the cursor at place 4 gets
// the best, 9; at place 3, or with six extras, he gets his own 3; with guest 2 he gets 9 again
// although extras and cursor are 0.
TEST_F(ProgressHooks, TheLevelBytesAnExtraPlaceMayPlay) {
    struct Case {
        const char* what;
        // A guest of -1 means no extra hero is chosen. For test_unlock the low bit decides: 1 and
        // 3 unlock, 2 does not.
        int heroes_on, test_unlock, heroes_mode, extras, cursor, guest;
        bool h3old;
        uint32_t word, hero, expect;
    } cases[] = {
        {"heroes off: the game's byte", 0, 1, 3, 7, 4, 2, false, 2, 5, 0x77},
        {"character 5 gets the heroes' best", 1, 0, 0, 0, 0, -1, false, 2, 5, 9},
        {"character 5, level 14: the best of level 14", 1, 0, 0, 0, 0, -1, false, 14, 5, 8},
        {"character 5, level 15: the game's", 1, 0, 0, 0, 0, -1, false, 15, 5, 0x66},
        {"character 15: the best", 1, 0, 0, 0, 0, -1, false, 2, 15, 9},
        {"character 16: the game's", 1, 0, 0, 0, 0, -1, false, 2, 16, 0x55},
        {"hero 4 at an extra place", 1, 0, 0, 7, 4, -1, false, 2, 4, 9},
        {"hero 4 at place 3: his own", 1, 0, 0, 7, 3, -1, false, 2, 4, 3},
        {"hero 4, six extras spawned: his own", 1, 0, 0, 6, 4, -1, false, 2, 4, 3},
        {"hero 4 with an extra hero chosen", 1, 0, 0, 0, 0, 2, false, 2, 4, 9},
        {"... level word 14", 1, 0, 0, 0, 0, 2, false, 14, 4, 8},
        {"... level word 15: the game's", 1, 0, 0, 0, 0, 2, false, 15, 4, 0x44},
        {"test unlock: the final mission of hero 2", 1, 1, 0, 0, 0, -1, false, 11, 2, 1},
        {"test unlock: the secret mission of hero 3", 1, 3, 0, 0, 0, -1, false, 13, 3, 1},
        {"test unlock: level 12 is the game's", 1, 1, 0, 0, 0, -1, false, 12, 1, 0x21},
        {"test unlock: hero 4 is the game's", 1, 1, 0, 0, 0, -1, false, 11, 4, 0x24},
        {"unlock bit 1 alone unlocks nothing", 1, 2, 0, 0, 0, -1, false, 11, 2, 0x22},
        {"unlocked from the start", 1, 0, 3, 7, 4, -1, false, 13, 3, 1},
        {"... with MK_H3OLD: the game's", 1, 0, 3, 7, 4, -1, true, 13, 3, 0x23},
        {"... at place 3: the game's", 1, 0, 3, 7, 3, -1, false, 13, 3, 0x23},
        {"... setting 2: the game's", 1, 0, 2, 7, 4, -1, false, 13, 3, 0x23},
        {"... six extras: the game's", 1, 0, 3, 6, 4, -1, false, 13, 3, 0x23},
    };
    // Each row sets all six globals and the switch again, so the order of rows doesn't matter. The
    // reset runs first so that it can't undo what the row sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hook_progress_reset();
        plant_level_bytes();
        s_on = c.heroes_on;
        s_test_unlock = c.test_unlock;
        s_heroes_mode = c.heroes_mode;
        s_fe_extra = c.extras;
        s_cursor = c.cursor;
        s_guest = c.guest;
        set_switch("MK_H3OLD", c.h3old ? "1" : nullptr);
        EXPECT_EQ(level_byte_call(c.word, c.hero), c.expect);
    }
}

// The question for level 14 and character 6 is remembered in s_q14_lv and s_q14_he. With the test
// unlock on, the question for level 11 and hero 1 must not update that pair, so 14 and 6 are still
// there.
TEST_F(ProgressHooks, TheLastQuestionIsKeptForTheExtraHeroesButNotWhenUnlockedForTesting) {
    plant_level_bytes();
    level_byte_call(14, 6);
    EXPECT_EQ(s_q14_lv, 14);
    EXPECT_EQ(s_q14_he, 6u);
    s_test_unlock = 1;
    level_byte_call(11, 1);
    EXPECT_EQ(s_q14_lv, 14);
    EXPECT_EQ(s_q14_he, 6u);
}

TEST_F(ProgressHooks, UnlockedFromTheStartIsSaidOnce) {
    s_heroes_mode = 3;
    s_fe_extra = 7;
    s_cursor = 5;
    LogLines log;
    level_byte_call(11, 1);
    level_byte_call(13, 2);
    EXPECT_EQ(count_of(log.text(), "[SELECT] unlocked from the start: the final and secret missions count as "
                                   "finished for place 5\n"),
              1u);
}

TEST_F(ProgressHooks, TheHeroesAnswerIsLoggedWithItsSwitch) {
    plant_level_bytes();
    for (const char* name : {"MK_GAMELOG", "MK_SELLOG"}) {
        SCOPED_TRACE(name);
        set_switch(name, "1");
        LogLines log;
        level_byte_call(2, 7);
        EXPECT_TRUE(log.has("[SELECT] level 2 for character 7: 9 (as the heroes')\n"));
        set_switch(name, nullptr);
    }
    LogLines log;
    level_byte_call(2, 7);
    EXPECT_FALSE(log.has("(as the heroes')"));
}

// Every new (level, hero, yes or no) is logged after the call, up to 64.
TEST_F(ProgressHooks, SixtyFourLevelQuestionsAreLogged) {
    plant_level_bytes();
    s_guest = 1;
    s_cursor = 6;
    LogLines log;
    // The second, equal question adds no line. Level 3 for hero 1 is asked twice as well, but its
    // byte becomes 1 in between, which makes a new key and a second line.
    level_byte_call(2, 5);
    level_byte_call(2, 5);
    level_byte_call(3, 1);  // no: another key than a yes would be
    wr8(level_byte(1, 3), 1);
    level_byte_call(3, 1);
    // Three lines are used up by now, so heroes 20 to 80 take the other 61 of the 64 and hero 81
    // is the first left out. The loop goes on to 89 to show that the limit holds.
    for (uint32_t h = 20; h < 90; h++) level_byte_call(0, h);
    const std::string& text = log.text();
    EXPECT_TRUE(log.has("[SELECT] may character 5 play level 2: 9 (guest 1, place 6)\n"));
    EXPECT_EQ(count_of(text, "[SELECT] may character 5 play level 2"), 1u);
    EXPECT_EQ(count_of(text, "[SELECT] may character 1 play level 3"), 2u);
    EXPECT_EQ(count_of(text, "[SELECT] may character"), 64u);
    EXPECT_TRUE(log.has("[SELECT] may character 80 play level 0: 0"));
    EXPECT_FALSE(log.has("[SELECT] may character 81 play level 0"));
}

// The extra hero of skin 3 owns hero 4's record slot: a field of hero 4's
// hero block holds Halvard's value in his own record and the extra hero's in
// skin 3's.
struct RecordSlot {
    static constexpr uint32_t kField = app::GameProgress::hero_progress(4) + 0x6C;  // banked experience
    static constexpr uint32_t kHalvards = 0x1111, kExtras = 0x3333;
};

TEST_F(ProgressHooks, ASaveWithAnExtraHeroOwningTheSlotHoldsHalvardsRecord) {
    FakeFn upgrade(0x0009CAB0, 4);
    wr32(RecordSlot::kField, RecordSlot::kHalvards);
    // The order matters: Halvard's value is written while he owns the slot, so that the switch
    // puts it away with his record, and the extra hero's value is written after the switch, into
    // the record of skin 3.
    rec_switch(3);
    wr32(RecordSlot::kField, RecordSlot::kExtras);
    s_obsi_pending = 1;
    const uint32_t slot = app::SaveTable::slot(2);
    GuestCall(0x000D2130).args({2}).run();
    // The save must hold Halvard's value though the live field held 0x3333 when it was called: his
    // record is switched in for the save and the owner's is switched back after it, which the next
    // two checks see.
    EXPECT_EQ(rd32(slot + app::SaveSlot::hero_word(app::SaveSlot::kBankedExperience, 4)), RecordSlot::kHalvards);
    EXPECT_EQ(rd32(RecordSlot::kField), RecordSlot::kExtras);
    EXPECT_EQ(s_rec_owner, 3);
    EXPECT_EQ(s_rec_saving_owner, -2);
    // The pending flag moves to the saving flag with the save; without a pending one, as in the
    // next test, the saving flag is 0 afterwards.
    EXPECT_EQ(s_obsi_pending, 0);
    EXPECT_EQ(s_obsi_saving, 1);
    EXPECT_EQ(upgrade.count(), 160u);
}

TEST_F(ProgressHooks, ASaveOfHalvardsOwnRecordSwitchesNothing) {
    FakeFn upgrade(0x0009CAB0, 4);
    GuestCall(0x000D2130).args({0}).run();
    EXPECT_EQ(s_rec_owner, -1);
    EXPECT_EQ(s_rec_saving_owner, -1);
    EXPECT_EQ(s_obsi_saving, 0);
}

TEST_F(ProgressHooks, WithTheExtraHeroesOffLoadsAndSavesAreTheGames) {
    FakeFn upgrade(0x0009CAB0, 4), on(0x0009CB10, 4), off(0x0009CB30, 4);
    s_on = 0;
    // These are values that a save or load would change with the extra heroes on, so finding them
    // untouched shows the hooks leave them alone when s_on is 0.
    s_rec_owner = 3;
    s_guest = s_cursor = 2;
    s_nname = 0;
    std::strcpy(s_name_cur, "Grosk");
    s_obsi_pending = s_obsi_saving = 1;
    std::snprintf(s_read_key, sizeof s_read_key, "%s", "slot1");
    set_switch("MK_RELOCK", "1");
    wr8(level_byte(2, 11), 1);
    GuestCall(0x000D2130).args({1}).run();
    GuestCall(0x000D2000).args({1}).run();
    EXPECT_EQ(s_halvard_wins, -1);  // no save's wins read
    EXPECT_STREQ(s_name_cur, "Grosk");
    EXPECT_EQ(s_rec_owner, 3);
    EXPECT_EQ(s_guest, 2);
    EXPECT_EQ(s_obsi_pending, 1);
    EXPECT_EQ(s_obsi_saving, 1);
    EXPECT_EQ(s_loaded_key[0], 0);
}

// A load: the final and secret missions locked again with MK_RELOCK, the
// save's name kept (cut at 16 characters) with Halvard's tower wins, and
// the select state back to Halvard.
TEST_F(ProgressHooks, ALoadPutsTheChoiceBackToHalvard) {
    FakeFn on(0x0009CB10, 4);
    const uint32_t slot = app::SaveTable::slot(4);
    // All five bytes of each hero start as 1, so after the load the zeros at 11 and 13 come from
    // the relock, and the ones at 10, 12 and 14 show that it takes no neighbour along.
    for (uint32_t h = 1; h <= 4; h++)
        for (uint32_t j = 10; j <= 14; j++) wr8(slot + app::SaveSlot::completed(h, j), 1);
    set_switch("MK_RELOCK", "1");
    s_obsi_pending = s_obsi_saving = 1;
    s_rec_owner = 3;
    s_guest = 3;
    s_cursor = 7;
    s_nname = 0;
    std::strcpy(s_name_cur, "Grosk");
    // One of hero 4's upgrade names, written as Mervald's.
    const uint32_t gambit = guest_ram(64);
    const char16_t game[] = u"Halvard's Gambit", his[] = u"Mervald's Gambit";
    for (int k = 0; k < 17; k++) wr16(gambit + 2 * k, his[k]);
    upgrade_names_reset();
    s_upn_n = 1;
    s_upn_at[0] = gambit;
    s_upn_len[0] = 16;
    s_upn_orig[0].assign(game, game + 17);
    s_upn_now[0].assign(his, his + 17);
    s_upn_cur = 1;
    std::memcpy(s_read_key, "ABCDEFGHIJKLMNOPQ", sizeof s_read_key);  // 17 characters, no end
    // The unlock file beside the program: the save's count line (and a
    // longer name's, which is not the save's).
    TempDir program("progress_hooks");
    std::filesystem::create_directories(program.path() / "heroes");
    // The 17-character name comes first with another count, so a compare that stops at 16
    // characters would find 9; the right line gives 4.
    write_all(program.path() / "heroes" / "unlocks.txt", "ABCDEFGHIJKLMNOPQ 9\nABCDEFGHIJKLMNOP 4\n@newest ABCDEFGHIJKLMNOPQ\n");
    char exe_dir[sizeof g_exe_dir];
    std::snprintf(exe_dir, sizeof exe_dir, "%s", g_exe_dir);
    // The program directory is pointed at the temporary one for the load and put back below. Until
    // then the checks are EXPECT, since a failing ASSERT would leave the test with the wrong
    // directory in place.
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program.path().string().c_str());
    static bool flags_clear_before_the_body;
    flags_clear_before_the_body = false;
    FakeFn off(0x0009CB30, 4);
    // This callee runs inside the real load body, so it sees whether both flags were cleared
    // before the body and not after it.
    off.body([](const FakeCall&) {
        if (s_obsi_pending == 0 && s_obsi_saving == 0) flags_clear_before_the_body = true;
    });
    LogLines log;
    GuestCall(0x000D2000).args({4}).run();
    EXPECT_TRUE(flags_clear_before_the_body);
    for (uint32_t h = 1; h <= 4; h++) {
        SCOPED_TRACE(h);
        EXPECT_EQ(rd8(level_byte(h, 10)), 1);
        EXPECT_EQ(rd8(level_byte(h, 11)), 0);
        EXPECT_EQ(rd8(level_byte(h, 12)), 1);
        EXPECT_EQ(rd8(level_byte(h, 13)), 0);
        EXPECT_EQ(rd8(level_byte(h, 14)), 1);
    }
    EXPECT_STREQ(s_loaded_key, "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(s_save_key, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(s_halvard_wins, 4);
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_dir);
    EXPECT_TRUE(log.has("[HEROES] save ABCDEFGHIJKLMNOP loaded: Halvard has finished the Tower of Obsidan 4 time(s)\n"));
    EXPECT_EQ(s_rec_owner, -1);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(s_cursor, -1);
    EXPECT_STREQ(s_name_cur, "Halvard");
    EXPECT_EQ(s_upn_cur, -1) << "Halvard's upgrade names back";
    EXPECT_EQ(rd16(gambit), u'H');
    upgrade_names_reset();
}

TEST_F(ProgressHooks, ALoadWithoutASaveNameOrSwitchesOnlyResetsTheChoice) {
    FakeFn on(0x0009CB10, 4), off(0x0009CB30, 4);
    const uint32_t slot = app::SaveTable::slot(0);
    wr8(slot + app::SaveSlot::completed(3, 13), 1);
    s_guest = 1;
    // -1 means the places of the name aren't known, so the name can't be rewritten; the load test
    // above has 0 there and gets Halvard.
    s_nname = -1;
    std::strcpy(s_name_cur, "Grosk");
    GuestCall(0x000D2000).args({0}).run();
    EXPECT_EQ(rd8(level_byte(3, 13)), 1);
    EXPECT_EQ(s_halvard_wins, -1);  // no save's wins read
    EXPECT_EQ(s_loaded_key[0], 0);
    EXPECT_STREQ(s_name_cur, "Grosk") << "no name places known";
    EXPECT_EQ(s_guest, -1);
}

// Id 4 with MK_HEROLOG: a line when the caller or the answer changes.
TEST_F(ProgressHooks, TheCurrentHeroIsLoggedWhenItsCallerOrAnswerChanges) {
    set_switch("MK_HEROLOG", "1");
    wr8(fixes::kHeroByte, 4);
    wr32(fixes::kScreenId, 6);
    const uint32_t stack = g_esp - 64;
    // Plays one call of the function: in the before phase esp points at the return address, and in
    // the after phase eax holds the answer and esp is 4 higher, as after the return. The caller is
    // therefore read in the before phase.
    auto ask = [&](uint32_t caller, uint32_t hero) {
        wr32(stack, caller);
        HookRegs r{0, 0, 0, stack};
        mk_hk(kHookCurrentHero, 0, &r);
        r = {hero, 0, 0, stack + 4};
        mk_hk(kHookCurrentHero, 1, &r);
    };
    LogLines log;
    // The first question is new, the second is the same and is left out, the third changes the
    // answer and the fourth the caller: three lines.
    ask(0x00071234, 4);
    ask(0x00071234, 4);
    ask(0x00071234, 2);
    ask(0x00075678, 2);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[HERO?]"), 3u);
    EXPECT_TRUE(log.has("[HERO?] from 00071234 -> 4 (byte 4, screen 6)\n"));
    EXPECT_TRUE(log.has("[HERO?] from 00071234 -> 2 (byte 4, screen 6)\n"));
    EXPECT_TRUE(log.has("[HERO?] from 00075678 -> 2 (byte 4, screen 6)\n"));
}

TEST_F(ProgressHooks, SettingTheHeroIsLoggedWithTheGameLog) {
    const uint32_t stack = g_esp - 64;
    wr32(stack + 4, 3);
    HookRegs r{0, 0, 0, stack};
    {
        LogLines log;
        mk_hk(kHookSetHero, 0, &r);
        EXPECT_FALSE(log.has("[HERO] set"));
    }
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    mk_hk(kHookSetHero, 0, &r);
    mk_hk(kHookSetHero, 1, &r);
    EXPECT_EQ(count_of(log.text(), "[HERO] set 3\n"), 1u);
}

}  // namespace
