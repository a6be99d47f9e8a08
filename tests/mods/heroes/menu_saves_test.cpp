// The menu file rebuilt with the extra heroes' figures and weapons, the save
// watch and the commit of Halvard's wins to the unlock file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "anim_builder.h"
#include "heroes_test.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/path_mapping.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/menu_saves.h"
#include "mods/heroes/pack_builder.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/select_places.h"
#include "mods/heroes/skin_weapons.h"
#include "pack_fixture.h"
#include "platform/settings_files.h"
#include "runtime/hook_word.h"
#include "support/guest_file_open.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks two files that the heroes code writes: a rebuilt menu pack and a text file of wins per
// save. The MenuFile tests plant small input packs, ask the redirect for a path, then parse the
// file at that path and count its table entries by type and key. The SaveCommits tests send save
// paths through the watch, or call the commit directly, and compare the whole text left on disk.
// Both groups set and read globals of the tested code, so switches, counts and the write flag have
// to be in place before the call they should affect.
constexpr const char* kMenu = "\\Device\\CdRom0\\UI\\mainmenu.bff";
constexpr const char* kSaveDir = "\\Device\\Harddisk0\\Partition1\\UDATA\\39360010\\";
// Bounds the loops over s_skins and gives the key ranges: rows 0 to 6 have figure keys 0x21000000
// to 0x27000000 and hand keys 0x31 to 0x37. The mask 0x7F in the switch table has one bit for each
// of these rows.
constexpr int kRows = 7;

struct Entry {
    uint32_t type, key;
};

// The figure resources: a fill byte per row and resource, none of them 17
// (the DXT1 format byte the tint step looks for).
uint8_t fill(int row, int what) { return static_cast<uint8_t>(0x40 + 8 * row + what); }

// The compositions a log shows.
int compositions(LogLines& log) {
    // The search resumes one character after each hit, so a line is counted once and the loop ends
    // at npos.
    const std::string line = "[HEROES] his own animations as the hero's: ";
    int n = 0;
    for (size_t at = log.text().find(line); at != std::string::npos; at = log.text().find(line, at + 1)) n++;
    return n;
}

// A weapon texture: DXT1 blocks of white, a light grey the tint recolours.
constexpr uint16_t kWhite = 0xFFFF;
// Both colours are RGB565. 0xE71C has 28 of 31 red, 56 of 63 green and 28 of 31 blue, the grey
// that the tint can change, and a tint shows in the first colour no longer being 0xFFFF.
Bytes white_blocks() {
    return dxt1_texture(8, 8, 1, [](size_t) { return dxt1_block(kWhite, 0xE71C, 0); });
}

class MenuFile : public HeroesTest {
protected:
    // The game's menu file with its own front-end set (type 1100 key 1), and
    // every row's model pack and sword-hand weapon pack.
    void plant() {
        PackBuilder menu;
        menu.add(1100, 1, small_hero_bank()).add(300, 0x10, Bytes(64, 2));
        menu.write(game / "UI" / "mainmenu.bff");
        // Packs are grouped by path and written after the loop, because rows and weapons may name
        // the same file. Writing inside the loop would replace what an earlier row had put there.
        std::map<std::string, PackBuilder> packs;
        for (int r = 0; r < kRows; r++) {
            const SkinRow& row = s_skins[r];
            PackBuilder& p = packs[row.path];
            p.add(100, row.model_key, Bytes(80, fill(r, 0)))
                .add(300, row.texture_key, Bytes(72, fill(r, 1)))
                .add(150, row.anim_key, small_his_bank());
            // skin_weapon fills these before key is compared. A row holding the plain weapon gets
            // no weapon resources here, which matches the zero weapon entries the tests expect for
            // it.
            const char* file = nullptr;
            uint32_t key = 0, extra = 0;
            if (skin_weapon(r, 1, &file, &key, &extra) && key != kPlainWeapon)
                packs[file].add(200, key, Bytes(600, fill(r, 3))).add(300, extra, white_blocks());
        }
        for (const auto& [path, pack] : packs) {
            // Cuts the device prefix by its length, so each path in s_skins must begin with it.
            // "\Device\CdRom0\UI\a.bff" becomes "UI\a.bff", and after the slashes are turned it
            // lands below the game folder.
            std::string relative = path.substr(std::strlen("\\Device\\CdRom0\\"));
            for (char& c : relative)
                if (c == '\\') c = '/';
            pack.write(game / relative);
        }
    }
    // The built file's table and the path the redirect answered.
    std::vector<Entry> built(const char* answer) const {
        std::vector<Entry> out;
        // A null answer gives an empty table. Expected counts of zero would then pass unnoticed,
        // so callers check the answer or the table first.
        if (!answer) return out;
        const std::string text = vavodo_test::read_all(answer);
        const Bytes b(text.begin(), text.end());
        // The word at offset 4 is the table's offset, and the table begins with its entry count.
        const uint32_t t = get32(b, 4), n = get32(b, t);
        // Entries are 12 bytes after the count word: entry 0 has its type at t + 4 and its key at
        // t + 12, entry 1 at t + 16 and t + 24. The word between the two is skipped.
        for (uint32_t i = 0; i < n; i++) out.push_back({get32(b, t + 4 + 12 * i), get32(b, t + 12 + 12 * i)});
        return out;
    }
    // The first colour of the first block of the built file's resource.
    static uint32_t first_colour(const char* answer, uint32_t key, int32_t type) {
        const std::string text = vavodo_test::read_all(answer);
        const Bytes b(text.begin(), text.end());
        uint32_t o = 0, e = 0;
        int32_t t = 0;
        // The blocks start 128 bytes into the resource, and two more bytes are needed for the
        // colour. Zero stands for a missing or short resource, so it must not be taken for a
        // colour.
        if (!res_find(b.data(), b.size(), key, type, &o, &e, &t) || e < o + 130) return 0;
        return b[o + 128] | b[o + 129] << 8;
    }
    // Returns a number rather than a yes or no, so an entry added twice shows up as 2.
    static int count(const std::vector<Entry>& t, uint32_t type, uint32_t key) {
        int n = 0;
        for (const Entry& e : t) n += e.type == type && e.key == key;
        return n;
    }
    // The tests compare this as text, so the slashes and the upper-case extension must match the
    // redirect's answer exactly.
    std::string cache(const char* dir) const { return program.string() + "/heroes/" + dir + "/mainmenu.BFF"; }
};

TEST_F(MenuFile, TheGuestOpenBuildsTheFiguresAndWeaponsOnceUnderTheirKeys) {
    set_heroes(1);
    plant();
    LogLines log;
    const char* answer = heroes_redirect(kMenu);
    ASSERT_NE(answer, nullptr) << log.text();
    EXPECT_EQ(std::string(answer), cache("menu152"));
    const std::vector<Entry> t = built(answer);
    for (int r = 0; r < kRows; r++) {
        SCOPED_TRACE(r);
        // A figure's entries share one key and differ by type, and the same goes for the two
        // weapon entries. Row 2, for example, uses 0x23000000 and 0x33.
        const uint32_t figure = static_cast<uint32_t>(0x21 + r) << 24, hand = 0x31u + static_cast<uint32_t>(r);
        EXPECT_EQ(count(t, 1050, figure), 1);
        EXPECT_EQ(count(t, 1150, figure), 1);
        EXPECT_EQ(count(t, 1100, figure), 1);
        const char* file = nullptr;
        uint32_t key = 0, extra = 0;
        // Rows without a weapon of their own are not skipped: they must have exactly zero weapon
        // entries.
        const bool armed = skin_weapon(r, 1, &file, &key, &extra) && key != kPlainWeapon;
        EXPECT_EQ(count(t, 1200, hand), armed ? 1 : 0);
        EXPECT_EQ(count(t, 1250, hand), armed ? 1 : 0);
    }
    EXPECT_EQ(compositions(log), kRows);
    EXPECT_EQ(s_fe_native, 1);
    EXPECT_EQ(s_compose_menu, 0) << "set around the build only";
    EXPECT_TRUE(log.has("[HEROES] built " + cache("menu152") + "\n"));
    // Built once: the next open answers the same file without a build.
    LogLines again;
    EXPECT_STREQ(heroes_redirect(kMenu), cache("menu152").c_str());
    EXPECT_EQ(compositions(again), 0);
}

TEST_F(MenuFile, TheSwitchesChooseTheFolderAndTheEntries) {
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        const char* dir;
        int per_figure;       // entries of each figure
        // This is a permission, not a promise: a row whose bit is set still gets no weapon if
        // skin_weapon fails or gives the plain one.
        uint32_t armed_rows;  // rows that may get weapons
        int native;
        int composes;
    } cases[] = {
        {"the weapon mask 5: rows 0 and 2", "MK_MENUWMASK", "5", "menu152m5", 3, 0x05, 1, kRows},
        {"remapped figures: no animation sets", "MK_REMAP", "1", "menur152", 2, 0x7F, 0, 0},
        {"plain animation sets", "MK_MENU_PLAIN", "1", "menup152", 3, 0x7F, 1, 0},
        {"no weapons", "MK_NOMENUWEAPON", "1", "menu152", 3, 0x00, 1, kRows},
        {"a mask that is not a number names no folder of its text", "MK_MENUWMASK", "../../x", "menu152m0", 3, 0x00,
         1, kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest has already run SetUp before the body and runs TearDown after it, so this
        // order keeps the calls paired. Without the restart, switches and built files of one case
        // would reach the next.
        TearDown();
        SetUp();
        set_heroes(1);
        plant();
        // The switch must be set before the redirect is asked, since it decides the folder and the
        // contents of the build.
        set_switch(c.name, c.value);
        LogLines log;
        const char* answer = menu_file_redirect(kMenu, "mainmenu.bff");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(std::string(answer), cache(c.dir));
        const std::vector<Entry> t = built(answer);
        for (int r = 0; r < kRows; r++) {
            SCOPED_TRACE(r);
            const uint32_t figure = static_cast<uint32_t>(0x21 + r) << 24, hand = 0x31u + static_cast<uint32_t>(r);
            // The sum covers the three figure types. It is 3 normally and 2 when the animation
            // sets are left out.
            EXPECT_EQ(count(t, 1050, figure) + count(t, 1150, figure) + count(t, 1100, figure), c.per_figure);
            const char* file = nullptr;
            uint32_t key = 0, extra = 0;
            // With mask 0x05 the shifted bit is 1 for row 0, 0 for row 1 and 1 for row 2. A clear
            // bit ends the test before skin_weapon is called.
            const bool armed = ((c.armed_rows >> r) & 1) && skin_weapon(r, 1, &file, &key, &extra) &&
                               key != kPlainWeapon;
            EXPECT_EQ(count(t, 1200, hand), armed ? 1 : 0);
        }
        EXPECT_EQ(s_fe_native, c.native);
        // Plain sets still give three entries per figure but no compositions, so the entry count
        // alone could not tell that case from the normal build.
        EXPECT_EQ(compositions(log), c.composes);
    }
}

TEST_F(MenuFile, TheTintedRowsWeaponTextureIsTintedUnlessSwitchedOff) {
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "MK_NOTINT" : "tinted");
        TearDown();
        SetUp();
        set_heroes(1);
        plant();
        if (off) set_switch("MK_NOTINT", "1");
        const char* answer = menu_file_redirect(kMenu, "mainmenu.bff");
        ASSERT_NE(answer, nullptr);
        // Counted so that the test cannot pass merely because no row was marked for tinting.
        int tinted_rows = 0;
        for (int r = 0; r < kRows; r++) {
            SCOPED_TRACE(r);
            const char* file = nullptr;
            uint32_t key = 0, extra = 0;
            if (!skin_weapon(r, 1, &file, &key, &extra) || key == kPlainWeapon) continue;
            const bool tinted = s_skins[r].tint_w2 && !off;
            tinted_rows += tinted;
            const uint32_t colour = first_colour(answer, 0x31u + static_cast<uint32_t>(r), 1250);
            // Zero means the texture was not found. Without this stop it would differ from white
            // and pass for a tint in the next check.
            ASSERT_NE(colour, 0u);
            EXPECT_EQ(colour != kWhite, tinted);
        }
        EXPECT_EQ(tinted_rows, off ? 0 : 1) << "pellin's alone";
    }
}

TEST_F(MenuFile, ARowWhoseSwordHandIsThePlainWeaponGetsNone) {
    set_heroes(1);
    // Row 0's sword hand holds the plain weapon, whichever of its weapons serves it.
    if (s_skins[0].weapon_hand == 1) s_skins[0].weapon_key = kPlainWeapon;
    s_skins[0].weapon2_key = kPlainWeapon;
    // The packs are built from s_skins, so the changed keys have to be in place before this call.
    plant();
    const char* file = nullptr;
    uint32_t key = 0, extra = 0;
    // The lookup still succeeds for the plain weapon. Its result alone does not say whether a row
    // gets weapon entries; the key has to be compared too.
    ASSERT_EQ(skin_weapon(0, 1, &file, &key, &extra), 1);
    ASSERT_EQ(key, kPlainWeapon);
    const std::vector<Entry> t = built(menu_file_redirect(kMenu, "mainmenu.bff"));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(count(t, 1200, 0x31), 0);
    EXPECT_EQ(count(t, 1250, 0x31), 0);
    EXPECT_EQ(count(t, 1050, 0x21000000), 1);
}

TEST_F(MenuFile, WithoutTheGameFileOrWithHeroesOffTheGamesOwnServes) {
    set_heroes(1);
    LogLines log;
    // Heroes are on but nothing is planted yet, so the build has no input and must leave no file
    // behind.
    EXPECT_EQ(menu_file_redirect(kMenu, "mainmenu.bff"), nullptr) << "no game file to build from";
    EXPECT_FALSE(std::filesystem::exists(cache("menu152")));
    EXPECT_EQ(s_compose_menu, 0);
    heroes_switch_reset_for_tests();
    set_heroes(0);
    // The input now exists, which leaves the switch as the reason for the null answer below.
    plant();
    EXPECT_EQ(heroes_redirect(kMenu), nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache("menu152")));
}

// --- the save watch and the unlock file ------------------------------------------

class SaveCommits : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        // Zero is a known count. A value of -1 means the count has not been read yet and would
        // make the code take it from the unlock file.
        s_halvard_wins = 0;
    }
    // This also runs after a failed ASSERT has left a test early, so the write flag, the rename
    // hook and the redirect do not leak into later tests. The base class is torn down last, in
    // reverse of SetUp.
    void TearDown() override {
        xbox_file_open_write = 0;
        plat_set_rename_hook(nullptr);
        vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        HeroesTest::TearDown();
    }
    std::filesystem::path unlocks() const { return program / "heroes" / "unlocks.txt"; }
    // The marker keeps a missing file apart from an empty one.
    std::string text() const {
        return std::filesystem::exists(unlocks()) ? vavodo_test::read_all(unlocks().string()) : std::string("<none>");
    }
    void file(const std::string& content) const {
        std::filesystem::create_directories(unlocks().parent_path());
        write_all(unlocks(), content);
    }
    static std::string save_path(const std::string& name) { return kSaveDir + name + "\\game.xsv"; }
    // The watch as the redirect calls it, for reading or writing.
    static void open(const std::string& name, bool write) {
        // The watch takes no argument for the direction of the open but reads this global. It is
        // cleared again afterwards so that a later call does not count as a write by accident.
        xbox_file_open_write = write ? 1 : 0;
        const std::string path = save_path(name);
        EXPECT_EQ(save_file_watch(path.c_str(), "game.xsv"), nullptr);
        xbox_file_open_write = 0;
    }
    // The commit writes beside the real file and then moves the result over it. Neither a success
    // nor a failure may leave that ".new" file behind.
    bool no_new_file() const { return !std::filesystem::exists(unlocks().string() + ".new"); }
};

TEST_F(SaveCommits, TheFirstSaveWriteThroughTheKernelMakesTheFileOfTwoLines) {
    // Needed here because the open goes through heroes_redirect. The tests below call the watch or
    // the commit directly and leave the switch alone.
    set_heroes(1);
    vavodo_hook_set(xbox_path_redirect, &heroes_redirect);
    std::filesystem::create_directories(save / "UDATA" / "39360010" / "SAVE1");
    LogLines log;
    EXPECT_EQ(guest_file_open(guest_ram(0x1000), save_path("SAVE1"), true), 0u);
    EXPECT_EQ(text(), "SAVE1 0\n@newest SAVE1\n");
    EXPECT_EQ(s_xsv_opens, 1);
    EXPECT_STREQ(s_save_key, "SAVE1");
    EXPECT_STREQ(s_loaded_key, "SAVE1");
    // A write sets the save key and the loaded key but not the read key.
    EXPECT_EQ(s_read_key[0], 0);
    EXPECT_EQ(s_halvard_wins, 0);
    EXPECT_TRUE(log.has("[HEROES] save SAVE1: Halvard has 0 finish(es) in memory\n")) << log.text();
    EXPECT_TRUE(std::filesystem::exists(save / "UDATA" / "39360010" / "SAVE1" / "game.xsv"))
        << "the game's own save path stays";
    EXPECT_TRUE(no_new_file());
}

TEST_F(SaveCommits, AWriteOfBKeepsAAndReplacesBsLineAndTheNewestLine) {
    file("A 5\nB 1\n@newest A\n");
    s_halvard_wins = 3;
    open("B", true);
    // The old line of B is dropped and its new one goes after the kept lines, followed by a single
    // newest line.
    EXPECT_EQ(text(), "A 5\nB 3\n@newest B\n");
    EXPECT_TRUE(no_new_file());
}

TEST_F(SaveCommits, TheUnlockReaderReadsBackWhatTheWriteCommitted) {
    file("A 5\nB 1\n@newest B\n");
    s_halvard_wins = -1;  // not read yet: the newest save's count
    s_obsi_saving = 1;
    // The count is loaded before the pending win is added: B has 1 in the file, so the result is
    // 2. Adding to the unread -1 would give 0.
    open("B", true);
    EXPECT_EQ(s_halvard_wins, 2);
    EXPECT_EQ(wins_read("B"), 2);
    EXPECT_EQ(wins_read("A"), 5);
    // Back to unread, so the next call must take the count from the file instead of memory.
    s_halvard_wins = -1;
    EXPECT_EQ(halvard_wins(), 2) << "B is the newest save";
}

TEST_F(SaveCommits, APendingTowerWinCountsOnceAtTheNextWrite) {
    s_halvard_wins = 2;
    s_obsi_saving = 1;
    LogLines log;
    open("SAVE1", true);
    EXPECT_EQ(s_obsi_saving, 0);
    EXPECT_EQ(s_halvard_wins, 3);
    EXPECT_TRUE(log.has("[HEROES] Halvard has finished the Tower of Obsidan: 3 time(s)\n")) << log.text();
    // The first write cleared s_obsi_saving, so this one commits the same 3 again.
    open("SAVE1", true);
    EXPECT_EQ(s_halvard_wins, 3);
    EXPECT_EQ(text(), "SAVE1 3\n@newest SAVE1\n");
}

TEST_F(SaveCommits, ANameWithABlankIsNeverWrittenButTheKeysFollowIt) {
    file("A 5\n@newest A\n");
    LogLines log;
    // A line's first word is its save name, so "MY SAVE 0" would be taken for a save called MY.
    // The commit refuses such a name, while the keys in memory still change.
    open("MY SAVE", true);
    EXPECT_TRUE(log.has("[HEROES] WARNING: unlocks for save MY SAVE could not be committed; previous file "
                        "preserved\n"))
        << log.text();
    EXPECT_EQ(text(), "A 5\n@newest A\n");
    EXPECT_STREQ(s_save_key, "MY SAVE");
    EXPECT_STREQ(s_loaded_key, "MY SAVE");
    EXPECT_TRUE(no_new_file());
}

TEST_F(SaveCommits, AReadSetsOnlyTheReadKey) {
    s_halvard_wins = 4;
    s_obsi_saving = 1;
    // Filled beforehand so that a read that touched the save key would be noticed.
    std::snprintf(s_save_key, sizeof s_save_key, "%s", "OTHER");
    open("SAVE2", false);
    EXPECT_STREQ(s_read_key, "SAVE2");
    EXPECT_STREQ(s_save_key, "OTHER");
    EXPECT_EQ(s_loaded_key[0], 0);
    EXPECT_EQ(s_halvard_wins, 4);
    EXPECT_EQ(s_obsi_saving, 1) << "the pending win waits for a write";
    EXPECT_EQ(s_xsv_opens, 1);
    EXPECT_EQ(text(), "<none>");
}

TEST_F(SaveCommits, TheSaveNameIsCutAndOtherPathsAreIgnored) {
    open("ABCDEFGHIJKLMNOPQRST", false);
    // Twenty letters are cut to fifteen, the longest name the commit accepts.
    EXPECT_STREQ(s_read_key, "ABCDEFGHIJKLMNO");
    // The name ends at the path's end too.
    xbox_file_open_write = 0;
    save_file_watch("\\Device\\Harddisk0\\Partition1\\UDATA\\39360010\\XY", "game.xsv");
    EXPECT_STREQ(s_read_key, "XY");
    EXPECT_EQ(s_xsv_opens, 2);
    // Another title's folder, a path that ends before any save name, and null. Even with the write
    // flag set, none of them may raise the open count or create the file.
    for (const char* other : {"\\Device\\Harddisk0\\Partition1\\UDATA\\4d530001\\S\\game.xsv",
                              "\\Device\\Harddisk0\\Partition1\\UDATA\\39360010", static_cast<const char*>(nullptr)}) {
        xbox_file_open_write = 1;
        EXPECT_EQ(save_file_watch(other, "game.xsv"), nullptr);
        xbox_file_open_write = 0;
    }
    EXPECT_EQ(s_xsv_opens, 2);
    EXPECT_EQ(text(), "<none>");
}

TEST_F(SaveCommits, TheCommitRefusesBadNamesAndCounts) {
    file("A 5\n@newest A\n");
    const struct {
        const char* name;
        int wins;
        int ok;
    } cases[] = {
        {"", 1, 0},
        {"ABCDEFGHIJKLMNO", 1, 1},   // 15 characters: the longest
        {"ABCDEFGHIJKLMNOP", 1, 0},  // 16
        {"a/b", 1, 0},
        {"a.b", 1, 0},
        {"a\\b", 1, 0},
        {"a\nb", 1, 0},
        {"0-9_az-AZ", 0, 1},
        {"C", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file, and accepted names add to it. A refused one is therefore
        // compared with the text just before it, not with the starting text.
        const std::string before = text();
        EXPECT_EQ(unlocks_commit(c.name, c.wins), c.ok);
        if (!c.ok) { EXPECT_EQ(text(), before); }
        EXPECT_TRUE(no_new_file());
    }
    EXPECT_EQ(unlocks_commit(nullptr, 1), 0);
    // Both accepted names follow A in the order of their commits, and a count of 0 is valid. Only
    // the last commit's newest line remains.
    EXPECT_EQ(text(), "A 5\nABCDEFGHIJKLMNO 1\n0-9_az-AZ 0\n@newest 0-9_az-AZ\n");
}

TEST_F(SaveCommits, TheCopyKeepsOtherLinesByTheirFirstWordAndEndsEachLine) {
    // The whole first word decides. For S, the lines "  S 1" and "S 2 extra" go, while "S10 4" and
    // "xS 3" stay. A last line without an end gets one, or the new entry would run on from it: "B
    // 2" would become "B 2S 7".
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"the save's lines by their first word, blanks before it too", "  S 1\nS 2 extra\nS10 4\nxS 3\n",
         "S10 4\nxS 3\nS 7\n@newest S\n"},
        {"every newest line", "@newest A\nA 1\n@newest B\n", "A 1\nS 7\n@newest S\n"},
        {"a last line without its end", "A 1\nB 2", "A 1\nB 2\nS 7\n@newest S\n"},
        {"lines the reader skips are copied as they are", "# note\n\nA 99999999999\n",
         "# note\n\nA 99999999999\nS 7\n@newest S\n"},
        {"a line of 255 characters and its end", std::string(255, 'x') + "\n",
         std::string(255, 'x') + "\nS 7\n@newest S\n"},
        {"a last line of 255 characters without its end", std::string(255, 'y'),
         std::string(255, 'y') + "\nS 7\n@newest S\n"},
        {"a word of 40 characters that begins with the name", "S" + std::string(39, 'z') + " 1\n",
         "S" + std::string(39, 'z') + " 1\nS 7\n@newest S\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file(c.before);
        EXPECT_EQ(unlocks_commit("S", 7), 1);
        EXPECT_EQ(text(), c.after);
        EXPECT_TRUE(no_new_file());
    }
}

TEST_F(SaveCommits, ALineLongerThanTheBufferFailsTheCommitAndKeepsTheOldFile) {
    // The limit is 255 characters before the line end, so 256 is the first length to fail. In the
    // third text a good line comes first, which shows that a failure partway through leaves the
    // old file whole.
    for (const std::string& long_line : {std::string(256, 'x') + "\n", std::string(300, 'x'),
                                         "A 1\n" + std::string(1000, 'w') + "\nB 2\n"}) {
        file(long_line);
        EXPECT_EQ(unlocks_commit("S", 1), 0);
        EXPECT_EQ(text(), long_line);
        EXPECT_TRUE(no_new_file());
    }
}

// Takes the place of the real move and reports failure, leaving both files where they are.
bool refuse_rename(const char*, const char*) { return false; }

TEST_F(SaveCommits, AFailedMoveDeletesTheNewFileAndTheNextWriteCommits) {
    file("A 5\n@newest A\n");
    plat_set_rename_hook(refuse_rename);
    LogLines log;
    s_halvard_wins = 2;
    s_obsi_saving = 1;
    open("B", true);
    EXPECT_TRUE(log.has("[HEROES] WARNING: unlocks for save B could not be committed; previous file preserved\n"));
    EXPECT_EQ(text(), "A 5\n@newest A\n");
    EXPECT_TRUE(no_new_file());
    // The pending win was added before the commit was tried, so 2 became 3 and the flag is spent.
    // The second write therefore commits 3, not 4.
    EXPECT_EQ(s_halvard_wins, 3) << "the win still counts in memory";
    plat_set_rename_hook(nullptr);
    open("B", true);
    EXPECT_EQ(text(), "A 5\nB 3\n@newest B\n");
}

TEST_F(SaveCommits, AFolderInTheFilesPlaceFailsTheCommit) {
    // Makes unlocks.txt itself a folder, so the commit can neither read it as a file nor replace
    // it.
    std::filesystem::create_directories(unlocks());
    EXPECT_EQ(unlocks_commit("S", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(unlocks()));
    EXPECT_TRUE(no_new_file());
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
