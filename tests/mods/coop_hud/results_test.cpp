// The versus and troll-battle results screen: the panel's elements (whole
// copies of their templates, placed and coloured), the three bodies, the
// winner line, the background picture built once per kind, the lent slot,
// the exclusion rectangle, the overlay hook and the panel picture.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "gpu/hud_wide_hooks.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop_hud/results.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_troll_records.h"
#include "runtime/env.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

// ARGB colours shared by the expected rows: kLabel for row names, kWhite for values and the winner
// line, kHeading for award, records and most-kills lines.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kLabel = 0xFFC8E0E8u, kHeading = 0xFF40E0FFu;

// One element of the panel as laid out.
struct Placed {
    int32_t x, y, w, h;
    uint32_t colour;
    // Stays empty for an element that is not a text box, so borders and rules compare against "".
    std::string text;
};
// Takes in position, size, colour and text together, so comparing two vectors of Placed checks
// order and count as well as looks.
bool operator==(const Placed& a, const Placed& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.colour == b.colour && a.text == b.text;
}
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    // Colour prints in hex to match the constants in the tests; std::dec puts the stream back, or
    // later numbers in the same failure message would print in hex too.
    return out << "{" << p.x << "," << p.y << " " << p.w << "x" << p.h << " " << std::hex << p.colour << std::dec
               << " '" << p.text << "'}";
}

// Fixture that turns versus on, points the program folder at a temporary one and reads the drawn
// panel back from the lent HUD list. Tests set the match globals, call vs_results_panel() and
// compare what panel() returns.
class ResultsPanel : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        set_versus_on(1);
        vs_state = 2;
        // The program folder, whose versus/ holds the pictures.
        program_ = std::make_unique<TempDir>("results_test");
        // The old folder must be saved before g_exe_dir is overwritten on the next line; TearDown
        // writes it back.
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program_->path().string().c_str());
        // s_dir is the folder part of the picture paths in the log. It is emptied after g_exe_dir
        // changes so that no path from an earlier test stays in use.
        s_dir[0] = 0;
    }
    void TearDown() override {
        // Zero when the test never got as far as building the panel's elements, as with the
        // results switched off.
        if (vs_res_el) xbox_ContiguousFree(vs_res_el);
        // Picture blocks outlive the panel call, so a test that loads one records its address here
        // for release.
        for (uint32_t block : picture_blocks_) xbox_ContiguousFree(block);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        // Emptied again because the folder it may name is deleted with program_ just below.
        s_dir[0] = 0;
        program_.reset();
        CoopHudTest::TearDown();
    }
    // versus/<name>: a 24-bit BMP of one pixel 0x00RRGGBB.
    void picture(const char* name, uint32_t rgb) const {
        // 58 bytes are the 14-byte file header, the 40-byte info header and one 4-byte row.
        std::string bmp(58, '\0');
        const auto put = [&](size_t at, uint32_t v) {
            // Writes the value low byte first, as BMP fields are stored, whatever the host's own
            // order.
            for (int i = 0; i < 4; i++) bmp[at + i] = static_cast<char>(v >> (8 * i));
        };
        bmp[0] = 'B', bmp[1] = 'M';
        // Pixel data offset 54, info header size 40, width 1, height 1, then one plane in the low
        // half and 24 bits in the high half of the word at 26. The pixel 0x112233 lands as 33 22
        // 11 00: blue, green, red and the padding byte that fills the row to four.
        put(10, 54), put(14, 40), put(18, 1), put(22, 1), put(26, 1 | 24 << 16), put(54, rgb);
        std::filesystem::create_directories(program_->path() / "versus");
        write_all(program_->path() / "versus" / name, bmp);
    }
    // How often the picture loader tried versus/<name> (its log lines).
    static size_t tried(const std::string& log, const std::string& name) {
        // The "/versus/" before the name matters: without it a search for results_bg.bmp would
        // also count troll_results_bg.bmp. The text stops at the colon, so failed and successful
        // loads both count.
        return count_of(log, "[VS] picture " + std::string(s_dir) + "/versus/" + name + ": ");
    }
    static void set_stat(int player, uint32_t field, int32_t v) {
        // The field is a byte offset into the player's record, which lets tests set a word by
        // offset; memcpy copies it without an aliasing cast.
        std::memcpy(reinterpret_cast<uint8_t*>(&mk_vs_st[player]) + field, &v, 4);
    }
    static void set_many(bool ffa) {
        // Both kinds of match with more than two players need the team flag; only the mode tells
        // free-for-all from team play.
        set_vs_team(1);
        s_vs_mode = ffa ? kVsFreeForAll : kVsDeathmatch;  // the menu's free-for-all
    }
    void set_troll(bool on) { set_switch("MK_VS_TROLL", on ? "1" : nullptr); }

    // The elements of the lent list, in order.
    std::vector<Placed> panel() const {
        std::vector<Placed> out;
        // Without a lent list there is no table to read, so the result is empty and size checks in
        // the tests fail cleanly.
        if (vs_res_slot.list < 0) return out;
        // The lent list must point at the panel's own element block, since the items below are
        // read from vs_res_el and not from the list.
        EXPECT_EQ(hud_list_table(vs_res_slot.list), vs_res_el);
        for (uint32_t i = 0; i < hud_list_count(vs_res_slot.list); i++) {
            const uint32_t at = hud_item(vs_res_el, i);
            EXPECT_EQ(rd8(at + E::kOn), 1u) << i;
            // The text is read only from text boxes; other kinds keep an empty string.
            const bool text = rd32(at + E::kKind) == E::kTextBox;
            out.push_back({item_i32(at, E::kX), item_i32(at, E::kY), item_i32(at, E::kW), item_i32(at, E::kH),
                           rd32(at + E::kColour), text ? hud_item_text(at) : std::string()});
        }
        return out;
    }
    // The texts of the panel from element `from` on.
    std::vector<std::string> texts(size_t from = 0) const {
        // Empty texts are dropped, so an index into this result is not an element index. Tests
        // that need a position use panel().
        std::vector<std::string> out;
        const std::vector<Placed> all = panel();
        for (size_t i = from; i < all.size(); i++)
            if (!all[i].text.empty()) out.push_back(all[i].text);
        return out;
    }
    bool has_text(const std::string& text) const {
        for (const std::string& t : texts())
            if (t == text) return true;
        return false;
    }
    // The template texture of item 16 with an image header of width 64,
    // height 32, format 0x1234_56AB and a data word the picture must not keep.
    void plant_template_texture() {
        // 64 bytes for the texture object and, for the image, a 128-byte header followed by 64 x
        // 32 pixels of four bytes.
        texture_ = guest_ram(64);
        image_ = guest_ram(128 + 64 * 32 * 4);
        // Each word gets its own value, so a word copied from the wrong offset shows up in the
        // comparison of the built picture.
        for (uint32_t i = 0; i < 32; i += 4) wr32(texture_ + i, 0x0A0B0000u + i);
        // Word 0x10 of the texture object holds the address of the image header; the built object
        // is checked through the same word.
        wr32(texture_ + 0x10, image_);
        for (uint32_t i = 0; i < 128; i += 4) wr32(image_ + i, 0x0C0D0000u + i);
        wr32(image_ + 0x04, 64);
        wr32(image_ + 0x08, 32);
        wr32(image_ + 0x30, 0x00123400u);
        wr32(image_ + 0x38, 0x123456ABu);
        wr32(image_ + 0x3C, 0x00777777u);
        // Strip item 16 is where the panel looks for its template texture, so changing this one
        // word decides whether a picture can be built.
        wr32(HudModel::strip_item(16) + E::kPicture, texture_);
    }
    uint32_t texture_ = 0, image_ = 0;
    std::vector<uint32_t> picture_blocks_;

private:
    std::unique_ptr<TempDir> program_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
};

// --- the frame and the two-player body ---------------------------------------------

TEST_F(ResultsPanel, AOneVersusOneMatchWithoutAwardShowsSevenRows) {
    // The winner is counted from zero: 1 gives "PLAYER 2 WINS". The winner's score comes first in
    // that line, hence "3 - 1" from scores 1 and 3.
    mk_vs_res_win = 1;
    mk_vs_res_score[0] = 1, mk_vs_res_score[1] = 3;
    // Offsets as the expected rows show them: 0x14 rounds won, 0x00 hits, 0x04 damage, 0x1C
    // biggest hit, 0x10 over 0x0C arrows on target, 0x24 fastest round in milliseconds, 0x18 times
    // downed. Player 2's 0x24 is left at zero, which shows as a dash.
    set_stat(0, 0x14, 1), set_stat(1, 0x14, 3);
    set_stat(0, 0x00, 11), set_stat(1, 0x00, 22);
    set_stat(0, 0x04, 330), set_stat(1, 0x04, 440);
    set_stat(0, 0x1C, 55), set_stat(1, 0x1C, 66);
    set_stat(0, 0x10, 4), set_stat(0, 0x0C, 9), set_stat(1, 0x10, 5), set_stat(1, 0x0C, 8);
    set_stat(0, 0x24, 12345);
    set_stat(0, 0x18, 2), set_stat(1, 0x18, 7);
    vs_results_panel();
    EXPECT_EQ(vs_res_on.load(), 1u);

    // The dark panel, its four borders, the rule, title, winner line and two column headers.
    // Borders lie inside the panel: the lower one starts at 90 + 330 - 3 = 417, the right one at
    // 90 + 460 - 3 = 547. These ten elements come before the first row.
    const std::vector<Placed> frame = {
        {90, 90, 460, 330, 0xD8080A10u, ""},          {90, 90, 460, 3, 0xFF40A0C8u, ""},
        {90, 417, 460, 3, 0xFF40A0C8u, ""},           {90, 90, 3, 330, 0xFF40A0C8u, ""},
        {547, 90, 3, 330, 0xFF40A0C8u, ""},           {110, 154, 420, 2, 0xC040A0C8u, ""},
        {120, 104, 400, 24, 0xFF60D8FFu, "MATCH RESULTS"}, {120, 128, 400, 24, kWhite, "PLAYER 2 WINS  3 - 1"},
        {360, 160, 80, 24, 0xFFFFC060u, "P1"},        {450, 160, 80, 24, 0xFF60C0FFu, "P2"},
    };
    std::vector<Placed> want = frame;
    const char* const labels[] = {"ROUNDS WON",       "HITS LANDED",   "DAMAGE DEALT", "BIGGEST HIT",
                                  "ARROWS ON TARGET", "FASTEST ROUND", "TIMES DOWNED"};
    const char* const values[7][2] = {{"1", "3"},     {"11", "22"},  {"330", "440"}, {"55", "66"},
                                      {"4/9", "5/8"}, {"12.3s", "-"}, {"2", "7"}};
    // Three elements a row, label then both values, 22 apart: the first row at 186, the seventh at
    // 186 + 22 * 6 = 318.
    for (int r = 0; r < 7; r++) {
        want.push_back({110, 186 + 22 * r, 240, 24, kLabel, labels[r]});
        want.push_back({360, 186 + 22 * r, 80, 24, kWhite, values[r][0]});
        want.push_back({450, 186 + 22 * r, 80, 24, kWhite, values[r][1]});
    }
    EXPECT_EQ(panel(), want) << "no award lines";
}

TEST_F(ResultsPanel, EveryElementIsAWholeCopyOfItsTemplate) {
    wr32(HudModel::strip_item(7) + 0x40, 0x5151A0A0u);  // a word the panel never sets
    wr32(HudModel::strip_item(26) + 0x40, 0x6262B0B0u);
    vs_results_panel();
    // Element 1 is the upper border, copied from strip item 7; element 6 is the title, copied from
    // item 26.
    const uint32_t box = hud_item(vs_res_el, 1), text = hud_item(vs_res_el, 6);
    for (uint32_t at : {E::kKind, E::kFont, E::kPicture, E::kAlign, 0x40u})
        EXPECT_EQ(rd32(box + at), rd32(HudModel::strip_item(7) + at)) << std::hex << at;
    EXPECT_EQ(rd32(text + E::kKind), rd32(HudModel::strip_item(26) + E::kKind));
    // The font is compared with the number 3 and not with the template's word, unlike the kind
    // above.
    EXPECT_EQ(rd32(text + E::kFont), 3u);
    EXPECT_EQ(rd32(text + 0x40), 0x6262B0B0u);
}

TEST_F(ResultsPanel, TheAwardsOfTheMatchUnderTheRows) {
    // The first index is the award line, the second picks award number or player, both from zero:
    // award 0 is SHARPSHOOTER, award 5 RELENTLESS. An award number of -1 leaves its line out.
    mk_vs_res_award[0][0] = 0, mk_vs_res_award[0][1] = 1;
    mk_vs_res_award[1][0] = 5, mk_vs_res_award[1][1] = 0;
    vs_results_panel();
    const std::vector<Placed> all = panel();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], (Placed{110, 350, 420, 24, kHeading, "SHARPSHOOTER: PLAYER 2"}));
    EXPECT_EQ(all.back(), (Placed{110, 372, 420, 24, kHeading, "RELENTLESS: PLAYER 1"}));

    struct award_case {
        int32_t first, second;
        std::vector<std::string> lines;
    } const cases[] = {
        {1, 2, {"HEAVY HITTER: PLAYER 2", "IRON WALL: PLAYER 2"}},
        {3, 4, {"SPEED DEMON: PLAYER 2", "BRAWLER: PLAYER 2"}},
        {-1, 2, {"IRON WALL: PLAYER 2"}},
        {6, -1, {}},  // no award of that index: left out
    };
    for (const award_case& c : cases) {
        mk_vs_res_award[0][0] = c.first, mk_vs_res_award[1][0] = c.second;
        mk_vs_res_award[0][1] = mk_vs_res_award[1][1] = 1;
        vs_results_panel();
        std::vector<std::string> lines;
        // The colon tells award lines from the winner line and headers, which also name players.
        for (const std::string& t : texts())
            if (t.find(": PLAYER") != std::string::npos) lines.push_back(t);
        EXPECT_EQ(lines, c.lines) << c.first << " " << c.second;
    }
}

TEST_F(ResultsPanel, AFastestRoundInSecondsAndTenthsOrADash) {
    struct time_case {
        int32_t ms;
        const char* shown;
    } const cases[] = {{12345, "12.3s"}, {0, "-"}, {999, "0.9s"}, {1000, "1.0s"}, {-1, "4294967.2s"}};
    // Tenths are cut, not rounded: 12345 ms gives 12 s and 345 / 100 = 3, and 999 gives 0.9. Zero
    // means no time. -1 is taken as unsigned 4294967295, hence 4294967.2s.
    for (const time_case& c : cases) {
        set_stat(1, 0x24, c.ms);
        vs_results_panel();
        const std::vector<Placed> all = panel();
        ASSERT_GT(all.size(), 10u + 3 * 5 + 2);
        // Ten frame elements, five rows of three, then label and player 1's value: index 27 is
        // player 2's fastest round.
        EXPECT_EQ(all[10 + 3 * 5 + 2].text, c.shown) << c.ms;
    }
}

// --- more than two players ------------------------------------------------------------

TEST_F(ResultsPanel, AFreeForAllOfThreeHasColumns76WideAndNoTeamRow) {
    set_many(true);
    set_switch("MK_VS_FFAPLAYERS", "3");
    mk_vs_res_win = 2;
    // Free-for-all has its own score array; the winner line shows only the winner's score.
    mk_vs_ffa_score[2] = 4;
    vs_results_panel();
    const std::vector<Placed> all = panel();
    ASSERT_GE(all.size(), 10u);
    EXPECT_EQ(all[6].text, "FREE-FOR-ALL RESULTS");
    EXPECT_EQ(all[7].text, "PLAYER 3 WINS  4");
    // Elements 0 to 7 are the frame, title and winner line, so headers start at 8. Three columns
    // share 228 units, 76 each, and end at 312 + 3 * 76 = 540.
    const std::vector<Placed> headers(all.begin() + 8, all.begin() + 11);
    EXPECT_EQ(headers, (std::vector<Placed>{{312, 160, 76, 24, 0xFFFFC060u, "P1"},
                                            {388, 160, 76, 24, 0xFF60C0FFu, "P2"},
                                            {464, 160, 76, 24, 0xFF40D060u, "P3"}}));
    EXPECT_EQ(all[11], (Placed{106, 190, 206, 24, kLabel, "ROUNDS WON"})) << "no TEAM row";
    EXPECT_EQ(all[14], (Placed{464, 190, 76, 24, kWhite, "4"}));
    EXPECT_FALSE(has_text("TEAM"));
    // Eleven elements up to the headers, then four rows of one label and three values: 27.
    EXPECT_EQ(all.size(), 11u + 4 * 4) << "no MOST KILLS line without a kill";

    // Players 2 and 3 tie on two kills; the expected line names the lower number.
    mk_vs_kills[1] = mk_vs_kills[2] = 2;
    vs_results_panel();
    EXPECT_EQ(panel().back(), (Placed{110, 350, 420, 24, kHeading, "MOST KILLS: PLAYER 2 (2)"}));
}

TEST_F(ResultsPanel, KillsPerDeathWithTenths) {
    set_many(true);
    set_switch("MK_VS_FFAPLAYERS", "4");
    struct kd_case {
        int32_t kills, deaths;
        const char* shown;
    } const cases[] = {{7, 2, "3.5"}, {7, 0, "7"}, {1, 3, "0.3"}, {0, 1, "0.0"}, {5, -1, "5"}};
    // The tenth is cut: 1 / 3 shows 0.3. With zero or negative deaths there is no division and the
    // kills stand alone, so 7 kills without a death show 7, not 7.0.
    for (const kd_case& c : cases) {
        mk_vs_kills[3] = c.kills, mk_vs_deaths[3] = c.deaths;
        vs_results_panel();
        const std::vector<Placed> all = panel();
        // Headers 8 to 11, four rows of a label and four values from 12 on.
        ASSERT_GT(all.size(), 12u + 5 * 3 + 4);
        // Fourth row: label at index 12 + 15 = 27, and player 4's value four further on at 31.
        EXPECT_EQ(all[12 + 5 * 3], (Placed{106, 190 + 26 * 3, 206, 24, kLabel, "KILLS PER DEATH"}));
        EXPECT_EQ(all[12 + 5 * 3 + 4].text, c.shown) << c.kills << "/" << c.deaths;
    }
}

TEST_F(ResultsPanel, TheCountOfAFreeForAll) {
    struct count_case {
        const char* players;
        const char* ffa;
        int menu;
        int columns;
    } const cases[] = {
        {"3", nullptr, 4, 3}, {"5", nullptr, 3, 4}, {nullptr, "1", 3, 4}, {nullptr, nullptr, 3, 3},
        {nullptr, nullptr, 2, 4},
    };
    set_many(true);
    // MK_VS_FFAPLAYERS of 3 wins over a menu with player 4 in, while 5 still shows four columns.
    // Without it MK_VS_FFA gives four, and with neither switch the menu's player 4 decides.
    for (const count_case& c : cases) {
        set_switch("MK_VS_FFAPLAYERS", c.players);
        set_switch("MK_VS_FFA", c.ffa);
        // The menu figure reaches the panel only as "3 or not 3", which is why the case with 2
        // expects four columns.
        s_vs_p4on = c.menu != 3;  // the menu's player 4 plays
        vs_results_panel();
        const std::vector<Placed> all = panel();
        ASSERT_GT(all.size(), 12u);
        int headers = 0;
        // Headers share y 160 and the first row sits lower, so the run ends at the first row's
        // label.
        for (size_t i = 8; i < all.size() && all[i].y == 160; i++) headers++;
        EXPECT_EQ(headers, c.columns) << (c.players ? c.players : "-") << " " << (c.ffa ? c.ffa : "-") << " " << c.menu;
        EXPECT_EQ(all[8].w, 228 / c.columns);
    }
}

TEST_F(ResultsPanel, TeamPlayShowsTheTeamsOfFourPlayers) {
    set_many(false);
    mk_vs_res_win = 1;
    // The two scores belong to teams here, and the winner index counts teams: 1 gives "TEAM 2
    // WINS" with 5 first.
    mk_vs_res_score[0] = 2, mk_vs_res_score[1] = 5;
    vs_results_panel();
    const std::vector<Placed> all = panel();
    ASSERT_GE(all.size(), 12u + 5 * 5);
    EXPECT_EQ(all[6].text, "TEAM DEATHMATCH RESULTS");
    EXPECT_EQ(all[7].text, "TEAM 2 WINS  5 - 2");
    EXPECT_EQ(all[8], (Placed{312, 160, 57, 24, 0xFFFFC060u, "P1"}));
    EXPECT_EQ(all[11], (Placed{483, 160, 57, 24, 0xFFC070F0u, "P4"}));
    EXPECT_EQ(all[12], (Placed{106, 190, 206, 24, kLabel, "TEAM"}));
    std::vector<std::string> teams, rounds;
    // Five elements a row: the TEAM label at 12 with values at 13 to 16, the next label at 17 with
    // values at 18 to 21.
    for (int i = 0; i < 4; i++) teams.push_back(all[13 + i].text), rounds.push_back(all[18 + i].text);
    // Teams alternate, players 1 and 3 against 2 and 4, and each player's rounds column repeats
    // his team's score.
    EXPECT_EQ(teams, (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(all[17].text, "TEAM ROUNDS WON");
    EXPECT_EQ(rounds, (std::vector<std::string>{"2", "5", "2", "5"}));
    // The troll battle's title wins over the team title even though the team mode stays set.
    set_troll(true);
    vs_results_panel();
    EXPECT_EQ(panel()[6].text, "TROLL BATTLE RESULTS");
}

// --- the troll battle ---------------------------------------------------------------

TEST_F(ResultsPanel, ATrollBattleOfTwoShowsSixRowsAndTheRecords) {
    set_troll(true);
    // Club blows are hits less the rocks and logs that struck: 20 - 6 = 14. Swings are never shown
    // lower than blows, so 9 becomes 14; player 2's 5 - 1 = 4 blows keep his 30 swings.
    set_stat(0, 0x00, 20), set_stat(0, 0x10, 6), set_stat(0, 0x28, 9);  // 14 blows of 9 swings: 14/14
    set_stat(1, 0x00, 5), set_stat(1, 0x10, 1), set_stat(1, 0x28, 30);  // 4/30
    set_stat(0, 0x2C, 3), set_stat(0, 0x04, 900), set_stat(0, 0x08, 120), set_stat(0, 0x0C, 10);
    set_stat(1, 0x24, 7100);
    // The records as the records file beside the program holds them.
    TempDir program;
    char saved_exe_dir[sizeof g_exe_dir];
    // A second temporary folder replaces the fixture's for this one panel call, and is put back
    // before the local folder is deleted at the end of the test.
    std::snprintf(saved_exe_dir, sizeof saved_exe_dir, "%s", g_exe_dir);
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program.path().string().c_str());
    // A line holds the record's number, value, holder and date. Number 2 is left out, so the
    // most-damage record must show a dash.
    write_all(program.path() / "troll_records.txt", "0 512 P1 2026-12-30\n1 12345 P2 2026-12-29\n");
    // Drops records already held in memory; it has to follow the write and precede the panel call
    // for this file to be the one read.
    vs_troll_records_reset_for_tests();
    // Marks record 1 as beaten in this match, which adds "NEW!" and turns its line green.
    mk_vs_trec_new[1] = 1;
    vs_results_panel();
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir);
    const std::vector<Placed> all = panel();
    // Ten frame elements, six rows of three, the rule and heading, then three records of label and
    // value: 36.
    ASSERT_EQ(all.size(), 10u + 6 * 3 + 2 + 3 * 2);
    EXPECT_EQ(all[6].text, "TROLL BATTLE RESULTS");
    const char* const labels[] = {"ROUNDS WON", "CLUB BLOWS / SWINGS", "SMASHES (300+)", "DAMAGE DEALT / TAKEN",
                                  "ROCKS AND LOGS ON TARGET", "FASTEST KNOCKOUT"};
    const char* const values[6][2] = {{"0", "0"},    {"14/14", "4/30"}, {"3", "0"},
                                      {"900/120", "0/0"}, {"6/10", "1/0"},  {"-", "7.1s"}};
    for (int r = 0; r < 6; r++) {
        EXPECT_EQ(all[10 + 3 * r], (Placed{110, 182 + 20 * r, 250, 24, kLabel, labels[r]}));
        EXPECT_EQ(all[11 + 3 * r], (Placed{360, 182 + 20 * r, 80, 24, kWhite, values[r][0]}));
        EXPECT_EQ(all[12 + 3 * r], (Placed{450, 182 + 20 * r, 80, 24, kWhite, values[r][1]}));
    }
    // 10 + 6 * 3 = 28 is the first element after the rows.
    const std::vector<Placed> records(all.begin() + 28, all.end());
    EXPECT_EQ(records, (std::vector<Placed>{
                           {110, 306, 420, 2, 0xC040A0C8u, ""},
                           {110, 312, 420, 24, kHeading, "TROLL BATTLE RECORDS"},
                           {110, 336, 250, 24, kLabel, "BIGGEST SMASH"},
                           {330, 336, 210, 24, kWhite, "512 P1 2026-12-30"},
                           {110, 358, 250, 24, kLabel, "FASTEST KNOCKOUT"},
                           {330, 358, 210, 24, 0xFF40FF80u, "12.3s P2 2026-12-29 NEW!"},
                           {110, 380, 250, 24, kLabel, "MOST DAMAGE IN A MATCH"},
                           {330, 380, 210, 24, kWhite, "-"},
                       }));
}

// --- the background picture ---------------------------------------------------------

TEST_F(ResultsPanel, MissingPicturesLeaveTheDarkPanelAndAreNotAskedAgain) {
    // A usable template is needed here, because without one the loader is not even asked.
    plant_template_texture();
    LogLines log;
    vs_results_panel();
    vs_results_panel();
    // Two panel calls but one attempt: a failed load is remembered for its kind.
    EXPECT_EQ(tried(log.text(), "results_bg.bmp"), 1u);
    EXPECT_EQ(panel()[0], (Placed{90, 90, 460, 330, 0xD8080A10u, ""}));
    // A height of 3 is the upper border; a shade at this place would be 314 high.
    EXPECT_EQ(panel()[1].h, 3) << "the frame from element 1";

    set_troll(true);
    LogLines troll;
    vs_results_panel();
    vs_results_panel();
    // The log starts afresh after the switch to the troll battle, so the one attempt at
    // results_bg.bmp is the fallback, made although the normal kind had already failed with it.
    const std::string text = troll.text();
    EXPECT_EQ(tried(text, "troll_results_bg.bmp"), 1u) << "the troll battle's kind tried once";
    EXPECT_EQ(tried(text, "results_bg.bmp"), 1u);
    // The slash keeps the second search from matching inside the troll picture's name.
    EXPECT_LT(text.find("troll_results_bg.bmp"), text.find("/results_bg.bmp")) << "its own picture first";
    EXPECT_EQ(vs_res_texture(), 0u);
}

TEST_F(ResultsPanel, WithoutAUsableTemplateOrWithTheSwitchNothingIsTried) {
    // A 1 in texture or image means the planted address, any other number is written as it is.
    // 0x87FFFFF0 leaves 16 bytes before 0x88000000 for a 32-byte object, and 0x87FFFFA0 leaves 96
    // for a 128-byte header, so both start inside guest memory but run over its end.
    struct template_case {
        const char* name;
        uint32_t texture, image;
        bool switch_on;
    } const cases[] = {
        {"no texture", 0, 0, false},
        {"texture past guest memory", 0x87FFFFF0u, 0, false},
        {"image past guest memory", 1, 0x87FFFFA0u, false},
        {"the switch", 1, 1, true},
    };
    plant_template_texture();
    LogLines log;
    for (const template_case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(HudModel::strip_item(16) + E::kPicture, c.texture == 1 ? texture_ : c.texture);
        wr32(texture_ + 0x10, c.image == 1 ? image_ : c.image);
        set_switch("MK_VS_NORESPIC", c.switch_on ? "1" : nullptr);
        vs_results_panel();
        EXPECT_EQ(panel()[0].colour, 0xD8080A10u);
    }
    EXPECT_EQ(tried(log.text(), "results_bg.bmp"), 0u);
    // Being skipped must not count as a failed load: once switch and template are put right, the
    // same kind is tried.
    set_switch("MK_VS_NORESPIC", nullptr);
    wr32(HudModel::strip_item(16) + E::kPicture, texture_);
    wr32(texture_ + 0x10, image_);
    LogLines again;
    vs_results_panel();
    EXPECT_EQ(tried(again.text(), "results_bg.bmp"), 1u) << "still untried, so tried once usable";
}

TEST_F(ResultsPanel, ALoadedPictureIsBuiltOnceBehindAShade) {
    plant_template_texture();
    picture("results_bg.bmp", 0x112233u);
    set_troll(true);  // the troll battle's own picture missing: the normal one
    LogLines log;
    vs_results_panel();
    const std::string text = log.text();
    const uint32_t object = vs_res_texture();
    ASSERT_NE(object, 0u);
    const uint32_t block = rd32(object + 0x10);
    // Recorded before the checks that follow, so TearDown frees the block even if they fail.
    picture_blocks_.push_back(block);
    EXPECT_EQ(block % 4096, 0u);
    // The texture object sits behind header and pixels in one allocation: 128 + 512 * 256 * 4 =
    // 0x80080.
    EXPECT_EQ(object, block + 0x80080);
    EXPECT_EQ(tried(text, "troll_results_bg.bmp"), 1u);
    EXPECT_EQ(count_of(text, "[VS] picture " + std::string(s_dir) + "/versus/results_bg.bmp: 1 x 1\n"), 1u);

    // The image header is the template's, with five words replaced: width, height, data address,
    // format and the word at 0x3C.
    for (uint32_t i = 0; i < 128; i += 4) {
        uint32_t want = rd32(image_ + i);
        if (i == 0x04) want = 512;
        if (i == 0x08) want = 256;
        // The pixels start after the 128-byte header; the mask keeps the low 26 bits of their
        // address.
        if (i == 0x30) want = (block + 128) & 0x3FFFFFFu;
        // The template's low byte AB survives while its upper half 0x1234 is replaced.
        if (i == 0x38) want = 0x089106ABu;
        if (i == 0x3C) want = 0;
        EXPECT_EQ(rd32(block + i), want) << std::hex << i;
    }
    // First, second and last of 512 * 256 = 131072 pixels: the one source pixel fills the whole
    // picture, with alpha set to FF.
    for (uint32_t i : {0u, 1u, 131071u}) EXPECT_EQ(rd32(block + 128 + 4 * i), 0xFF112233u) << i;
    for (uint32_t i = 0; i < 32; i += 4)
        EXPECT_EQ(rd32(object + i), i == 0x10 ? block : rd32(texture_ + i)) << std::hex << i;

    const uint32_t back = hud_item(vs_res_el, 0);
    EXPECT_EQ(rd32(back + E::kPicture), object);
    EXPECT_EQ(rd32(back + E::kTexU), 512u);
    EXPECT_EQ(rd32(back + E::kTexV), 256u);
    const std::vector<Placed> all = panel();
    EXPECT_EQ(all[0], (Placed{90, 90, 460, 330, kWhite, ""}));
    // The shade is inset 10 at the sides and 8 above and below: 460 - 20 = 440 and 330 - 16 = 314.
    // It pushes the later elements one place on, so the title is element 7.
    EXPECT_EQ(all[1], (Placed{100, 98, 440, 314, 0x9C000000u, ""}));
    EXPECT_EQ(all[2], (Placed{90, 90, 460, 3, 0xFF40A0C8u, ""})) << "the frame from element 2";
    EXPECT_EQ(all[7].text, "TROLL BATTLE RESULTS");

    char line[200];
    // The logged words are the template's own, from before the copy was changed.
    std::snprintf(line, sizeof line,
                  "[VS] results picture: template texture %08X data %08X: +4 64 +8 32 +30 00123400 +38 123456AB +3C "
                  "00777777\n",
                  texture_, image_);
    EXPECT_EQ(count_of(text, line), 1u) << text;
    EXPECT_EQ(count_of(text, "[VS] template element: 0:"), 1u) << text;
    const size_t from = text.find("[VS] template element:");
    const size_t to = text.find('\n', from);
    ASSERT_NE(to, std::string::npos);
    // The dump of the template element is one line, held to 860 characters after its heading.
    EXPECT_LE(to - from - std::strlen("[VS] template element:"), 860u);

    LogLines again;
    vs_results_panel();
    EXPECT_EQ(count_of(again.text(), "[VS] picture"), 0u) << "built once";
    EXPECT_EQ(vs_res_texture(), object);
}

// --- the slot, the overlay, the picture ------------------------------------------------

TEST_F(ResultsPanel, ALentSlotFromTheTopAnExclusionAndTheOverlayHook) {
    // Lists 20 and 19 are lent to other slots and 18 is switched on, so the search from the top
    // ends at 17.
    coop_sw_slot.list = 20;
    coop_tag_slot.list = 19;
    hud_list_set_on(18, 1);
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
    vs_results_panel();
    EXPECT_EQ(vs_res_slot.list, 17);
    // Ten frame elements and seven rows of three.
    EXPECT_EQ(hud_list_count(17), 31u);
    EXPECT_TRUE(hud_list_on(17));
    const xbox_hud_rect& r = xbox_hud_excl_more[2];
    EXPECT_EQ(r.x0.load(), 80.0f);
    EXPECT_EQ(r.x1.load(), 560.0f);
    EXPECT_EQ(r.y0.load(), 91.2f);
    EXPECT_EQ(r.y1.load(), 416.7f);
    EXPECT_EQ(r.on.load(), 1.0f);
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), &coop_overlay);
    const xbox_overlay_fn other = [](xbox_overlay_item*, int) { return 0; };
    vavodo_hook_set(mk_ovl_extra, other);
    // Giving the slot back makes the next call borrow a list again.
    hud_give_back(vs_res_slot);
    vs_results_panel();
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), other) << "a hook already set stays";
    hud_give_back(vs_res_slot);
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));

    // Together with 18 to 20 above, this leaves no list to borrow.
    for (int n = 1; n <= 17; n++) hud_list_set_on(n, 1);
    vs_results_panel();
    EXPECT_EQ(vs_res_slot.list, -1) << "no free list: not drawn";
    EXPECT_EQ(r.on.load(), 1.0f) << "the exclusion still set";
}

TEST_F(ResultsPanel, TheSwitchTakesTheScreenDown) {
    // Set beforehand, so that reading 0 afterwards shows the call cleared it.
    vs_res_on.store(1);
    set_switch("MK_VS_NORESULTS", "1");
    vs_results_panel();
    EXPECT_EQ(vs_res_on.load(), 0u);
    EXPECT_EQ(vs_res_slot.list, -1);
    EXPECT_EQ(vs_res_el, 0u);
    EXPECT_EQ(vs_res_ver.load(), 0u);
}

TEST_F(ResultsPanel, ThePanelPictureIsBuiltOnce) {
    vs_results_panel();
    EXPECT_EQ(vs_res_ver.load(), 1u);
    // Row, column and colour in a picture 160 wide. Cases sit on both sides of the edges: a border
    // two pixels thick, a thin inner line at rows 3 and 96 and columns 3 and 156, and a rule on
    // rows 22 and 23 from column 9 to 151. Red and blue are swapped against the panel's colours:
    // 40A0C8 there is C8A040 here.
    struct pixel_case {
        int r, c;
        uint32_t colour;
    } const cases[] = {
        {0, 80, 0xF0C8A040u},  {1, 0, 0xF0C8A040u},   {98, 5, 0xF0C8A040u},  {99, 159, 0xF0C8A040u},
        {50, 0, 0xF0C8A040u},  {50, 1, 0xF0C8A040u},  {50, 158, 0xF0C8A040u}, {50, 159, 0xF0C8A040u},
        {3, 2, 0xC0806020u},   {3, 157, 0xC0806020u}, {96, 80, 0xC0806020u}, {2, 2, 0xD8100C08u},
        {50, 3, 0xC0806020u},  {50, 156, 0xC0806020u}, {50, 2, 0xD8100C08u}, {50, 157, 0xD8100C08u},
        {22, 9, 0xC0A08040u},  {23, 151, 0xC0A08040u}, {22, 8, 0xD8100C08u}, {23, 152, 0xD8100C08u},
        {22, 3, 0xC0806020u},  {21, 80, 0xD8100C08u},  {24, 80, 0xD8100C08u}, {97, 80, 0xD8100C08u},
    };
    for (const pixel_case& c : cases) EXPECT_EQ(vs_res_px[c.r * 160 + c.c], c.colour) << c.r << "," << c.c;
    // A mark on a border pixel, which a second build would overwrite.
    vs_res_px[0] = 0x12345678u;
    vs_results_panel();
    EXPECT_EQ(vs_res_px[0], 0x12345678u) << "not built again";
}

TEST_F(ResultsPanel, TheFullestLayoutFitsItsFortyElements) {
    plant_template_texture();
    picture("results_bg.bmp", 0x112233u);
    set_many(false);
    // One kill is enough to add the MOST KILLS line, the last element of this layout.
    mk_vs_kills[0] = 1;
    vs_results_panel();
    // The texture's word 0x10 is the block to free. The count below comes to 39, one under the
    // forty of the test's name.
    picture_blocks_.push_back(rd32(vs_res_texture() + 0x10));
    // Picture and shade, frame, title and winner, four headers, five rows of
    // five, the most kills.
    EXPECT_EQ(hud_list_count(vs_res_slot.list), 2u + 5 + 2 + 4 + 25 + 1);
}

}  // namespace VAVODO_TEST_FILE
