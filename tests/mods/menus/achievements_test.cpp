// The achievements: the table, "achievements.txt" read and written beside
// the program, the unlock with its toast and the overlay's switch, counters
// and sets with their bounds, the overlay's callbacks, and a write that fails
// keeping the old file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "achievements_test.h"
#include "input/gfx_settings.h"
#include "mods/menus/achievements.h"
#include "platform/settings_files.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "window/notices.h"
#include "window/overlay_canvas.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using Achievements = AchievementsTest;

TEST_F(Achievements, TheTableHoldsNinetyRowsInItsOrderAndTheLevelList) {
    std::set<std::string> ids;
    for (const AchRow& row : kAchTable) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.id << " twice";
        EXPECT_GT(std::strlen(row.title), 0u) << row.id;
        EXPECT_GT(std::strlen(row.description), 0u) << row.id;
    }
    EXPECT_EQ(ids.size(), 90u);
    // Rows are pinned by number because the overlay callbacks take a row index and the file is
    // written in table order. A row inserted in the middle shifts every later one, and the spots
    // after it fail here.
    const struct {
        int row;
        const char* id;
        const char* title;
    } spots[] = {{0, "lv_00halv1", "The Ashen Pact"},     {12, "story", "The Marrowgate"},
                 {13, "secret", "The Tower of Obsidan"},  {33, "vs_shieldbreak", "Shield-breaker"},
                 {54, "vs_foe_arenas", "War on Two Fronts"}, {82, "troll_four", "Four Trolls Enter"},
                 {89, "imp_all", "DIAMOND: The Unbreakable"}};
    for (const auto& s : spots) {
        EXPECT_STREQ(kAchTable[s.row].id, s.id);
        EXPECT_STREQ(kAchTable[s.row].title, s.title);
    }
    const char* const codes[14] = {"00halv1", "01crow1",  "02gate2",  "04holli1", "13varn1", "14thic2", "16harro2",
                                   "16harro1", "16harro3", "17top1", "18hole1", "20yard1", "21obsi1", "21obsi2"};
    // The codes array has 14 entries, so kAchLevels can't grow past 14 without new codes here. Row
    // 12 is "story", which means at most the first 12 levels can have their own "lv_" rows; the
    // codes after the story levels are checked in the level list alone.
    for (int i = 0; i < kAchLevels; i++) {
        EXPECT_STREQ(kAchLevelCodes[i], codes[i]);
        // The story levels' rows come first, in the level list's order.
        if (i < kAchStoryLevels) { EXPECT_EQ(std::string(kAchTable[i].id), std::string("lv_") + codes[i]); }
    }
}

TEST_F(Achievements, TheFileIsReadOnceAsItsFormatsTakeIt) {
    const std::string long_piece(159, 'x');
    std::string lots_of_lines;
    for (int i = 0; i < 1000000; i++) lots_of_lines += "nothing\n";
    // A line is taken in pieces of at most 159 characters, and each piece is matched as if it were
    // a line. With 159 x's before it, "story" starts a new piece and is earned; with 158, the
    // first piece ends in "s" and the next is "tory", which is no id. The zero-byte case passes
    // its length, 13 (6 + 1 + 5 + 1), since a plain literal would end at the zero.
    const struct {
        const char* name;
        std::string lines;
        std::vector<std::string> earned;
    } cases[] = {
        {"an id twice: earned once", "lv_01crow1\nlv_01crow1\n", {"lv_01crow1"}},
        {"trailing text after a blank", "lv_01crow1 won on a Tuesday\n", {"lv_01crow1"}},
        {"leading blanks", "   \tstory\n", {"story"}},
        {"no id, a partial id, the wrong case", "nothing\nlv_01\nSTORY\n# story\n", {}},
        {"a line of 159 characters, then the rest read as a line of its own", long_piece + "story\n", {"story"}},
        {"a line of 158 and an id: one word", std::string(158, 'x') + "story\n", {}},
        {"the last line without its newline", "imp_all", {"imp_all"}},
        {"a zero byte ends the line", std::string("secret\0story\n", 13), {"secret"}},
        {"a counter and a member are no ids", "count story 1\nset story x\n", {}},
        {"a line across the reader's chunks", std::string(5000, '\n') + "secret\n", {"secret"}},
        {"pieces across the reader's chunks", std::string(159 * 30, 'y') + "story\n", {"story"}},
        {"a file of a million lines", lots_of_lines + "imp_all\n", {"imp_all"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with(c.lines);
        // The count comes before the list of earned ids because asking for it is what reads the
        // file; a_got() alone doesn't, as TheOverlayCallbacks shows.
        EXPECT_EQ(a_n(), 90);
        EXPECT_EQ(earned(), c.earned);
    }
    // Read once: a file changed later is not read again.
    start_with("story\n");
    // This query does the one read, so the file must still hold "story" here. The overwrite that
    // follows then goes unseen, and both later answers come from memory.
    EXPECT_EQ(mk_ach_has("story"), 1);
    write_all(file(), std::string(kAchHeading) + "secret\n");
    EXPECT_EQ(mk_ach_has("secret"), 0);
    EXPECT_EQ(mk_ach_has("story"), 1);
}

TEST_F(Achievements, CountersAndMembersAreReadWithTheirNamesBounds) {
    // Each name sits at its field's limit or one past it: 23 characters for a counter's name and a
    // set's value, 15 for a set's name. With 24 c's, the field takes 23 and the number is looked
    // for at the last "c", so the line is dropped. With 16 s's, the set is named by the first 15,
    // the leftover "s" becomes the value and "a" is ignored.
    const std::string name23(23, 'c'), name24(24, 'c'), set15(15, 's'), set16(16, 's'), value23(23, 'v');
    start_with("count vs_kicks 7\ncount neg -3\ncount " + name23 + " 5\ncount " + name24 + " 9\ncount bad x\n" +
               "countdown 4\nset imp 00halv1\nset imp 01crow1\nset " + set15 + " " + value23 + "\nset " + set16 +
               " a\nset lone\n");
    EXPECT_EQ(ach_count("vs_kicks"), 7);
    EXPECT_EQ(ach_count("neg"), -3);
    EXPECT_EQ(ach_count(name23.c_str()), 5);
    EXPECT_EQ(ach_count("down"), 4) << "the literal needs no blank after it, as the format's";
    EXPECT_EQ(ach_count("bad"), 0);
    // Adding a member already present serves as a query, as it returns the size and changes
    // nothing. A missing member would be added and could give the same 2, so the file text
    // compared at the end is what proves the members were read, and in which order.
    EXPECT_EQ(set_add("imp", "00halv1"), 2) << "present: the size";
    // A name longer than its field leaves its rest where the next value
    // belongs: the counter's is no number (no counter), the set's is the value.
    EXPECT_EQ(set_add(set15.c_str(), value23.c_str()), 2);
    EXPECT_EQ(set_add(set15.c_str(), "s"), 2);
    // An unlock rewrites the whole file from memory, which shows exactly what the reader kept:
    // "bad" and "lone" are gone, and "countdown 4" comes back as "count down 4".
    mk_ach_unlock("story");
    EXPECT_EQ(text(), std::string(kAchHeading) + "story\ncount vs_kicks 7\ncount neg -3\ncount " + name23 +
                          " 5\ncount down 4\nset imp 00halv1\nset imp 01crow1\nset " + set15 + " " + value23 +
                          "\nset " + set15 + " s\n");
}

TEST_F(Achievements, AnUnlockWritesTheFileInTableOrderLogsAndShowsItsNote) {
    start_with("count vs_kicks 3\nset imp 00halv1\nlv_20yard1\n");
    LogLines log;
    // Unlocked in the opposite order to their rows: "story" is row 12 and "lv_00halv1" row 0. The
    // file follows the table, with counters and then sets after the ids, while the notes follow
    // the calls. "lv_20yard1" was read from the file rather than unlocked, so it gets no note.
    mk_ach_unlock("story");
    mk_ach_unlock("lv_00halv1");
    EXPECT_TRUE(log.has("[ACH] earned: The Marrowgate (story)\n")) << log.text();
    EXPECT_TRUE(log.has("[ACH] earned: The Ashen Pact (lv_00halv1)\n")) << log.text();
    EXPECT_EQ(text(), std::string(kAchHeading) + "lv_00halv1\nlv_20yard1\nstory\ncount vs_kicks 3\nset imp 00halv1\n");
    const std::vector<std::string> notes = {"Achievement earned", "The Marrowgate", "Win every level of the story.",
                                            "Achievement earned", "The Ashen Pact",
                                            "Win the prologue on the slopes of Mount Cinder."};
    EXPECT_EQ(ach_notes(), notes);
    EXPECT_EQ(mk_ach_has("story"), 1);
    EXPECT_EQ(mk_ach_has("secret"), 0);
    EXPECT_EQ(mk_ach_has("no_such_id"), 0);
    EXPECT_EQ(mk_ach_has(nullptr), 0);
}

TEST_F(Achievements, TheNoteHeadingAndWhenNoNoteIsShown) {
    const struct {
        const char* name;
        const char* id;
        const char* nonote;  // MK_ACH_NONOTE
        bool quiet;
        std::vector<std::string> notes;
    } cases[] = {
        {"row 89: the DIAMOND heading", "imp_all", nullptr, false,
         {"DIAMOND ACHIEVEMENT EARNED", "DIAMOND: The Unbreakable",
          "Win every level of the story on Impossible. Very few ever will."}},
        {"row 88: the plain heading", "imp_five", nullptr, false,
         {"Achievement earned", "Hardened", "Win 5 different levels on Impossible."}},
        {"MK_ACH_NONOTE set", "imp_all", "1", false, {}},
        {"quiet", "imp_all", nullptr, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start in memory and on disk. "imp_all" is used three times, and
        // if it were still earned from the first case, the later ones would log no line.
        achievements_reset_for_tests();
        std::filesystem::remove(file());
        set_switch("MK_ACH_NONOTE", c.nonote);
        ach_set_quiet(c.quiet);
        ach_notes().clear();
        LogLines log;
        mk_ach_unlock(c.id);
        EXPECT_EQ(ach_notes(), c.notes);
        EXPECT_EQ(mk_ach_has(c.id), 1) << "earned all the same";
        EXPECT_EQ(count_of(log.text(), "[ACH] earned: "), 1u);
        // Quiet is shared state and the last case turns it on, so it is cleared here rather than
        // left set after the loop.
        ach_set_quiet(false);
    }
    // Only row 89's title begins with "DIAMOND".
    for (int i = 0; i < kAchRows; i++) EXPECT_EQ(std::strncmp(kAchTable[i].title, "DIAMOND", 7) == 0, i == 89) << i;
}

TEST_F(Achievements, UnknownEarnedAndSwitchedOffUnlocksDoNothing) {
    const struct {
        const char* name;
        int item;          // the overlay item's value
        bool item_absent;  // an overlay without the item
        std::vector<const char*> ids;
        std::vector<std::string> earned;
    } cases[] = {
        {"the item on", 1, false, {"secret"}, {"secret"}},
        {"the item off: nothing earned", 0, false, {"secret", "story"}, {}},
        {"no such item: earned", 0, true, {"secret"}, {"secret"}},
        {"an unknown id, a cut one, a longer one, none", 1, false, {"secre", "secrets", "", nullptr}, {}},
        {"earned twice: one write, one line", 1, false, {"secret", "secret"}, {"secret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        achievements_reset_for_tests();
        std::filesystem::remove(file());
        set_overlay_item(c.item);
        // The case without the item also sets its value to 0. If the item were still found, the
        // unlock would be refused, so earning "secret" shows that a missing item counts as on.
        ach_item_key_for_tests(c.item_absent ? "no_such_overlay_item" : nullptr);
        ach_notes().clear();
        LogLines log;
        for (const char* id : c.ids) mk_ach_unlock(id);
        EXPECT_EQ(earned(), c.earned);
        // An unlock that takes effect logs one line and queues three note texts: heading, title
        // and description. A repeated or refused id must add to neither, so both totals follow
        // from the number earned.
        EXPECT_EQ(count_of(log.text(), "[ACH] earned: "), c.earned.size());
        EXPECT_EQ(ach_notes().size(), 3 * c.earned.size());
        if (c.earned.empty()) EXPECT_FALSE(std::filesystem::exists(file())) << "nothing written";
        else EXPECT_EQ(text(), std::string(kAchHeading) + "secret\n");
    }
}

TEST_F(Achievements, SetsAddMembersOnceAndHoldNinetySix) {
    EXPECT_EQ(set_add("imp", "00halv1"), 1);
    EXPECT_EQ(set_add("imp", "01crow1"), 2);
    EXPECT_EQ(set_add("coop34", "00halv1"), 1) << "another set's member";
    EXPECT_EQ(text(), std::string(kAchHeading) + "set imp 00halv1\nset imp 01crow1\nset coop34 00halv1\n");
    // A member present: its set's size, and no write.
    std::filesystem::remove(file());
    EXPECT_EQ(set_add("imp", "01crow1"), 2);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Names cut to 15 and values to 23 characters, so a longer one is the cut one.
    EXPECT_EQ(set_add("abcdefghijklmnopq", "123456789012345678901234567"), 1);
    EXPECT_EQ(set_add("abcdefghijklmno", "12345678901234567890123"), 1) << "the same member, cut";
    EXPECT_NE(text().find("set abcdefghijklmno 12345678901234567890123\n"), std::string::npos) << text();
    // 96 members in all: the 97th is not stored.
    for (int i = 4; i < kAchMembers; i++) set_add("many", std::to_string(i).c_str());
    EXPECT_EQ(set_add("many", "95"), kAchMembers - 4) << "the last one stored";
    std::filesystem::remove(file());
    EXPECT_EQ(set_add("many", "surplus"), kAchMembers - 4) << "the surplus not stored";
    // With no room left, the call returns the set's unchanged size, which for a set that has no
    // members is 0.
    EXPECT_EQ(set_add("new", "surplus"), 0);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The same bound when read: 97 members in the file, 96 kept.
    std::string lines;
    for (int i = 0; i < 97; i++) lines += "set big " + std::to_string(i) + "\n";
    start_with(lines);
    EXPECT_EQ(set_add("big", "95"), 96);
    EXPECT_EQ(set_add("big", "96"), 96) << "the 97th line was not kept, and is not added now";
}

TEST_F(Achievements, CountersAreMadeAtZeroAndHoldSixtyFour) {
    int32_t after = -1;
    EXPECT_TRUE(ach_count_add("vs_kicks", 1, &after));
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(ach_count_add("vs_kicks", 1, &after));
    EXPECT_TRUE(ach_count_add("troll_dmg", 450, &after));
    EXPECT_EQ(after, 450);
    EXPECT_EQ(text(), std::string(kAchHeading) + "count vs_kicks 2\ncount troll_dmg 450\n");
    // The counter holds 450, so a plain 32-bit addition would overflow; the sum stops at INT32_MAX
    // instead.
    EXPECT_TRUE(ach_count_add("troll_dmg", INT32_MAX, &after));
    EXPECT_EQ(after, INT32_MAX) << "held at the largest value";
    // "vs_kicks" and "troll_dmg" take two of the 64 places, so counting from 2 fills the rest.
    for (int i = 2; i < kAchCounters; i++) EXPECT_TRUE(ach_count_add(("c" + std::to_string(i)).c_str(), 1, &after));
    // A marker value, to show that a refused add leaves the caller's variable untouched as well as
    // returning false.
    after = -7;
    EXPECT_FALSE(ach_count_add("the_65th", 1, &after));
    EXPECT_EQ(after, -7) << "kept";
    EXPECT_EQ(ach_count("the_65th"), 0);
    EXPECT_TRUE(ach_count_add("vs_kicks", 1, &after)) << "the ones held still count";
    EXPECT_EQ(after, 3);
    // 65 counters in the file: 64 kept, the first line of a name wins.
    std::string lines = "count twice 1\ncount twice 9\n";
    // The two "twice" lines make one counter, so k0 to k62 fill the other 63 places and k63 is the
    // 65th. Each k counter's value is its own number, so 0 for k63 can't be its stored value, 63.
    for (int i = 0; i < 64; i++) lines += "count k" + std::to_string(i) + " " + std::to_string(i) + "\n";
    start_with(lines);
    EXPECT_EQ(ach_count("twice"), 1);
    EXPECT_EQ(ach_count("k62"), 62);
    EXPECT_EQ(ach_count("k63"), 0) << "the 65th not kept";
}

TEST_F(Achievements, TheOverlayCallbacks) {
    start_with("lv_00halv1\nimp_all\n");
    // This must stay ahead of a_n(): row 0 is earned in the file, yet reads as 0 until the count
    // has loaded it.
    EXPECT_EQ(a_got(0), 0) << "the file is read by the count first";
    EXPECT_EQ(a_n(), 90);
    EXPECT_EQ(a_got(0), 1);
    EXPECT_EQ(a_got(89), 1);
    EXPECT_EQ(a_got(88), 0);
    const int outside[] = {-1, 90, INT32_MIN, INT32_MAX};
    for (int row : outside) {
        EXPECT_STREQ(a_name(row), "") << row;
        EXPECT_STREQ(a_desc(row), "") << row;
        EXPECT_EQ(a_got(row), 0) << row;
    }
    EXPECT_STREQ(a_name(0), "The Ashen Pact");
    EXPECT_STREQ(a_desc(89), "Win every level of the story on Impossible. Very few ever will.");
    EXPECT_STREQ(a_name(89), "DIAMOND: The Unbreakable");
}

// A write that fails keeps the file as it was, and the change for the next.
bool refuse_rename(const char*, const char*) { return false; }

TEST_F(Achievements, AFailedWriteKeepsTheOldFileAndTheNextWriteHasBothChanges) {
    start_with("lv_00halv1\ncount vs_kicks 3\n");
    const std::string before = read_all(file());
    // The refusal strikes at the rename, the step that puts the new text in the old file's place,
    // so the old file must survive and the temporary one must be removed.
    plat_set_rename_hook(refuse_rename);
    mk_ach_unlock("story");
    EXPECT_TRUE(ach_count_add("vs_kicks", 1, nullptr));
    EXPECT_EQ(read_all(file()), before) << "byte for byte";
    EXPECT_EQ(folder(), std::vector<std::string>{"achievements.txt"}) << "no temporary file left";
    EXPECT_EQ(mk_ach_has("story"), 1) << "kept in memory";
    // Renames work again from here, and the next unlock saves everything in memory: "story" and
    // the count of 4 (3 + 1) from the failed writes, along with "secret". The checks above are
    // EXPECTs, so a failing one still reaches this line and the hook isn't left in place.
    plat_set_rename_hook(nullptr);
    mk_ach_unlock("secret");
    EXPECT_EQ(read_all(file()), std::string(kAchHeading) + "lv_00halv1\nstory\nsecret\ncount vs_kicks 4\n");
    EXPECT_EQ(folder(), std::vector<std::string>{"achievements.txt"});
}

TEST_F(Achievements, WithoutAProgramFolderTheFileIsInTheCurrentOne) {
    const std::filesystem::path here = std::filesystem::current_path();
    // The current folder and g_exe_dir belong to the whole process, so both are saved first and
    // put back before the check. Making program() the current folder sends the file to where
    // text() looks for it.
    std::filesystem::current_path(program());
    char saved[sizeof g_exe_dir];
    std::memcpy(saved, g_exe_dir, sizeof saved);
    g_exe_dir[0] = 0;
    mk_ach_unlock("story");
    std::memcpy(g_exe_dir, saved, sizeof saved);
    std::filesystem::current_path(here);
    EXPECT_EQ(text(), std::string(kAchHeading) + "story\n");
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
