// The option pages' model: every page's rows, the hub's entries, stepping and
// choosing each kind of row, and the rows locked while the Options screen was
// reached from play.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "front_end_test.h"
#include "menu_sounds.h"
#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_pages.h"
#include "mods/net/lobby.h"
#include "mods/net/net_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Drives the menu model directly, without drawing: a test opens a page, sets the flags that pick
// its rows, then calls change for left and right or activate for choosing, and reads back
// settings, bindings, log text and sound counts. The model lives in shared globals such as s_page,
// s_sel, s_vsmenu and s_netmenu, so the fixture resets them before and after each test. Move
// sounds stand for a value that changed and select sounds for a button that was pressed, which
// makes the counts a second witness beside the values. Tables of cases run inside one test, so
// state set by one case stays until a later case overwrites it.
constexpr uint32_t kScreenId = 0x004AD050;

// Tests start on screen 5, with fresh model state and a running sound counter. Lock and log tests
// depend on that 5 without writing it themselves.
class OptionPages : public FrontEndTest {
protected:
    // The base comes up first because the resets and the screen word need its environment. The
    // counter is created after the reset, so it starts on clean state.
    void SetUp() override {
        FrontEndTest::SetUp();
        reset();
        sounds_ = std::make_unique<MenuSounds>();
        wr32(kScreenId, 5);
    }
    // Undoes SetUp in reverse: the sound counter goes while the base fixture is still up, then the
    // model is reset so that no page, role or binding leaks into the next test.
    void TearDown() override {
        sounds_.reset();
        reset();
        FrontEndTest::TearDown();
    }
    // Runs at both ends of a test, so a test neither inherits state nor leaves any behind.
    static void reset() {
        xbox_input_reset_for_tests();
        // An empty handler takes the place of saving graphics settings, so stepping such a row
        // here has no effect beyond the value in memory.
        xbox_GfxSetSaveHandler([](const char*, const char*) {});
        option_pages_reset_for_tests();
        online_menu_reset_for_tests();
        net_reset_for_tests();
        net_reset_for_tests();
    }
    // Row `label` of the current page.
    static const opt_row* row(const char* label) {
        int n = 0;
        const opt_row* list = rows(&n);
        for (int i = 0; i < n; i++)
            if (std::strcmp(list[i].label, label) == 0) return &list[i];
        ADD_FAILURE() << "no row " << label << " on page " << s_page;
        return nullptr;
    }
    int moves() const { return sounds_->moves(); }
    int selects() const { return sounds_->selects(); }
    // Held by pointer so that TearDown can end it before the base fixture comes down.
    std::unique_ptr<MenuSounds> sounds_;
};

// Checks count, first label and last label per page, which catches a row added, dropped or moved
// at either end. The hub and the game's own page have no rows and must give a null list.
TEST_F(OptionPages, EveryPageHoldsItsRows) {
    struct Case {
        int page, netmenu, vsmenu, vs_mode, coop_flow;
        int count;
        const char *first, *last;
    } const cases[] = {
        {kPageHub, 0, 0, 0, 0, 0, nullptr, nullptr},
        {kPageGame, 0, 0, 0, 0, 0, nullptr, nullptr},
        {kPageDisplay, 0, 0, 0, 0, 20, "Frame Rate:", "Movies:"},
        {kPageControls, 0, 0, 0, 0, 33, "Button Prompts:", "Reset Controls"},
        {kPageCoop, 0, 0, 0, 0, 17, "Players:", "P4 Controls"},
        {kPageGameRows, 0, 0, 0, 0, 1, "Impossible:", "Impossible:"},
        {kPageOnline, 0, 0, 0, 0, 13, "Player Icons:", "P2 Controls"},
        {kPageMenu, 0, 0, 0, 0, 13, "Players:", "P4 Controls"},
        {kPageMenu, 0, 0, 0, 1, 2, "Player Icons:", "Camera Zoom:"},
        {kPageMenu, 0, 1, kVsDeathmatch, 0, 5, "Mode:", "Rounds to win:"},
        {kPageMenu, 0, 1, kVsTrollBattle, 0, 7, "Mode:", "Rounds to win:"},
        {kPageMenu, 0, 1, kVsTeamDeathmatch, 0, 7, "Mode:", "Rounds to win:"},
        {kPageMenu, 0, 1, kVsFreeForAll, 0, 8, "Mode:", "Rounds to win:"},
        {kPageMenu, 1, 0, 0, 0, 8, "", "Online Options"},
    };
    // The flags are written after open_page, so rows() has to choose its list from their values at
    // the time of the call. For example, kPageMenu gives 13 rows with the flags clear, 2 in the
    // co-op flow and 8 for the net menu.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " net " << c.netmenu << " vs " << c.vsmenu << " mode "
                                        << c.vs_mode << " flow " << c.coop_flow);
        open_page(c.page);
        s_netmenu = c.netmenu;
        s_vsmenu = c.vsmenu;
        s_vs_mode = c.vs_mode;
        // The host's co-op flow: a host in the lobby with the host's-save byte set.
        net_live().s_role = c.coop_flow ? 1 : 0;
        net_live().s_lobby = static_cast<uint8_t>(c.coop_flow);
        // Role, lobby and this byte are written in each case, so the versus cases that follow the
        // flow case go back to 0 instead of inheriting its 1.
        settings_host_save() = static_cast<uint8_t>(c.coop_flow);
        int n = -1;
        const opt_row* list = rows(&n);
        // Has to stop the test on a mismatch, because the checks below index list[0] and list[n -
        // 1].
        ASSERT_EQ(n, c.count);
        if (!c.count) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        EXPECT_STREQ(list[0].label, c.first);
        EXPECT_STREQ(list[n - 1].label, c.last);
        if (c.page == kPageMenu) { EXPECT_EQ(cm_nrows(), c.count); }
    }
}

// The 33 rows are seven others (0 to 6), 25 bindings (7 to 31) and the reset (32). A binding row's
// id is its action number, so row 7 + 15 = 22 must be action 15, the right stick click.
TEST_F(OptionPages, TheControlsPageHasTheBindingsInOrderThenTheReset) {
    open_page(kPageControls);
    int n = 0;
    const opt_row* list = rows(&n);
    ASSERT_EQ(n, 33);
    for (int a = 0; a < 25; a++) {
        EXPECT_EQ(list[7 + a].kind, kRowKey) << a;
        EXPECT_EQ(list[7 + a].id, a) << a;
    }
    EXPECT_STREQ(list[7].label, "A Button:");
    EXPECT_STREQ(list[7 + 15].label, "R Stick Click:");
    EXPECT_STREQ(list[7 + 24].label, "Walk:");
    EXPECT_EQ(list[32].kind, kRowResetAll);
}

// The two menu flags are raised one at a time, the versus one being cleared before the net one is
// set.
TEST_F(OptionPages, PageFiveButtonsByMenu) {
    EXPECT_EQ(cm_ntop(), 2);
    EXPECT_STREQ(cm_top(0), "New Game");
    EXPECT_STREQ(cm_top(1), "Load Game");
    s_vsmenu = 1;
    EXPECT_EQ(cm_ntop(), 1);
    EXPECT_STREQ(cm_top(0), "Start Match");
    s_vsmenu = 0;
    s_netmenu = 1;
    EXPECT_EQ(cm_ntop(), 2);
    EXPECT_STREQ(cm_top(0), "Host Game");
    EXPECT_STREQ(cm_top(1), "Join Game");
}

// Screens 6 and 8 drop the co-op entry unless MK_COOP is on, leaving 3 entries instead of 4. With
// a net role the count is 3 whatever the screen or switch, and the last entry is the online page.
TEST_F(OptionPages, TheHubLeavesOutCoopInPlayWithoutCoopAndIsOnlineInNetplay) {
    struct Case {
        uint32_t screen;
        const char* coop;
        int online;
        int count;
        const char* last;
    } const cases[] = {
        {4, nullptr, 0, 4, "Co-op Options"}, {5, nullptr, 0, 4, "Co-op Options"},
        {6, nullptr, 0, 3, "Controls"},      {8, nullptr, 0, 3, "Controls"},
        {6, "1", 0, 4, "Co-op Options"},     {8, "1", 0, 4, "Co-op Options"},
        {4, nullptr, 1, 3, "Online Options"}, {6, "1", 1, 3, "Online Options"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " coop " << (c.coop ? 1 : 0) << " online "
                                        << c.online);
        wr32(kScreenId, c.screen);
        set_switch("MK_COOP", c.coop);
        g_net.s_role = c.online;
        EXPECT_EQ(hub_n(), c.count);
        EXPECT_STREQ(hub_label(c.count - 1), c.last);
        // One past the end must give an empty label, not null.
        EXPECT_STREQ(hub_label(c.count), "");
    }
    // The last case left screen 6 with MK_COOP at "1", which is why entry 3 below is the co-op
    // page once the role is 0 again. With a role set, the Display page drops out and Controls
    // moves up from entry 2 to entry 1.
    g_net.s_role = 1;
    EXPECT_EQ(hub_page(0), kPageGame);
    EXPECT_EQ(hub_page(1), kPageControls);
    EXPECT_EQ(hub_page(2), kPageOnline);
    g_net.s_role = 0;
    EXPECT_EQ(hub_page(1), kPageDisplay);
    EXPECT_EQ(hub_page(3), kPageCoop);
}

// Three ways to meet an end: difficulty wraps (3 + 1 gives 0), players and sliders stop, and a
// column row clamps to its third value. A step that changes nothing must also make no sound.
TEST_F(OptionPages, StepsOfChoiceRowsWrapStopOrClamp) {
    // A four-value column row: only the first three columns are reached.
    const opt_row scale = {"Resolution:", GFX_RENDER_SCALE, kRowColumns, {}};
    // With three values or fewer, stopping at index 2 would only be the ordinary end of the list
    // and prove nothing about the column limit.
    ASSERT_GT(xbox_GfxItemCount(GFX_RENDER_SCALE), 3);
    const opt_row slider = {"Anisotropic:", GFX_ANISOTROPIC, kRowSlider, {}};
    const int slider_last = xbox_GfxItemCount(GFX_ANISOTROPIC) - 1;
    open_page(kPageCoop);
    const opt_row* difficulty = row("Difficulty:");
    const opt_row* players = row("Players:");
    struct Case {
        const char* what;
        const opt_row* row;
        int from, step, to;
        bool sound;
    } const cases[] = {
        {"difficulty wraps up", difficulty, 3, +1, 0, true},
        {"difficulty wraps down", difficulty, 0, -1, 3, true},
        {"difficulty steps", difficulty, 1, +1, 2, true},
        {"players stop at 4", players, 2, +1, 2, false},
        {"players stop at 2", players, 0, -1, 0, false},
        {"players step", players, 1, +1, 2, true},
        {"four columns stop at the third", &scale, 2, +1, 2, false},
        {"four columns below the third", &scale, 1, +1, 2, true},
        {"four columns from past the third", &scale, 5, -1, 2, true},
        {"slider stops at its last", &slider, slider_last, +1, slider_last, false},
        {"slider stops at 0", &slider, 0, -1, 0, false},
        {"slider steps", &slider, 0, +1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(c.row->id, c.from);
        // Confirms that the start value was really stored. The case from 5 needs this: 5 - 1 is 4,
        // which clamps to 2, and that counts as a change and sounds.
        ASSERT_EQ(opt_get(c.row->id), c.from);
        sounds_->clear();
        change(c.row, c.step);
        EXPECT_EQ(opt_get(c.row->id), c.to);
        EXPECT_EQ(moves(), c.sound ? 1 : 0);
    }
    // Co-op rows are the settings: saved to the file.
    opt_set(difficulty->id, 2);
    EXPECT_EQ(ini_int("difficulty"), 2);
    // Three values, index 0 for two players up to index 2 for four.
    EXPECT_EQ(opt_count(players), 3);
    // The count covers the setting's full range even though stepping stops at the third column.
    EXPECT_EQ(opt_count(&scale), xbox_GfxItemCount(GFX_RENDER_SCALE));
}

// A lock needs screen 5, a previous screen of 6 or 8, one of the two rows, and MK_COOP_NOLOCK
// unset. Each unlocked case breaks one of these conditions while the others hold.
TEST_F(OptionPages, DifficultyAndP2BotAreLockedFromPlay) {
    open_page(kPageCoop);
    const opt_row* difficulty = row("Difficulty:");
    const opt_row* bot = row("P2 Bot:");
    const opt_row* icons = row("Player Icons:");
    struct Case {
        uint32_t screen, before;
        const opt_row* row;
        const char* nolock;
        bool locked;
    } const cases[] = {
        {5, 6, difficulty, nullptr, true}, {5, 8, difficulty, nullptr, true}, {5, 6, bot, nullptr, true},
        {5, 4, difficulty, nullptr, false}, {5, 7, bot, nullptr, false},     {4, 6, difficulty, nullptr, false},
        {5, 6, icons, nullptr, false},     {5, 6, difficulty, "1", false},    {5, 8, bot, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " before " << c.before << " " << c.row->label
                                        << (c.nolock ? " nolock" : ""));
        wr32(kScreenId, c.screen);
        s_fe_before = c.before;
        set_switch("MK_COOP_NOLOCK", c.nolock);
        EXPECT_EQ(row_locked(c.row), c.locked);
    }
    // A difficulty row of another kind is no lock's business.
    const opt_row slider = {"Difficulty:", difficulty->id, kRowSlider, {}};
    wr32(kScreenId, 5);
    s_fe_before = 6;
    // The last case left the switch at "1". Without clearing it, the row would be unlocked by the
    // switch and the check on its kind would prove nothing.
    set_switch("MK_COOP_NOLOCK", nullptr);
    EXPECT_FALSE(row_locked(&slider));
}

// Three refused steps at 0, 999 and 1000 milliseconds give two messages, since the second falls
// inside the first one's second. The value stays 1 and no move sounds.
TEST_F(OptionPages, ALockedRowSaysSoAtMostOnceASecond) {
    open_page(kPageCoop);
    const opt_row* difficulty = row("Difficulty:");
    // Setting the value directly goes through despite the lock, which guards change, not opt_set.
    opt_set(difficulty->id, 1);
    s_fe_before = 6;
    LogLines log;
    change(difficulty, +1);
    now() += 999;
    change(difficulty, +1);
    now() += 1;
    change(difficulty, -1);
    EXPECT_EQ(count_of(log.text(), "[OPTIONS] Difficulty: locked during play\n"), 2u);
    EXPECT_EQ(opt_get(difficulty->id), 1);
    EXPECT_EQ(moves(), 0);
    set_switch("MK_COOP_NOLOCK", "1");
    change(difficulty, +1);
    EXPECT_EQ(opt_get(difficulty->id), 2);
}

// Here the query itself writes the log, even for a row that has no lock. Two calls at the same
// time give one line and a third 1000 milliseconds later gives another.
TEST_F(OptionPages, TheLockCheckIsLoggedUnderItsSwitchOnceASecond) {
    open_page(kPageCoop);
    set_switch("MK_COOP_LOCKLOG", "1");
    s_fe_before = 8;
    LogLines log;
    row_locked(row("Players:"));
    row_locked(row("Players:"));
    now() += 1000;
    row_locked(row("Players:"));
    EXPECT_EQ(count_of(log.text(), "[OPTIONS] lock check: screen 5, before it 8\n"), 2u);
}

// Opening a player's controls must remember the page and the row it came from, then start at the
// top of the new page.
TEST_F(OptionPages, ControlsRowsOpenPageSixWithItsReturnPoint) {
    struct Case {
        int page;
        const char* label;
        int player;
        const char* reset;
    } const cases[] = {
        {kPageCoop, "P3 Controls", 3, "Reset P3 Controls"},
        {kPageCoop, "P4 Controls", 4, "Reset P4 Controls"},
        {kPageCoop, "P2 Controls", 2, "Reset P2 Controls"},
        {kPageOnline, "P2 Controls", 2, "Reset P2 Controls"},  // id 0: player 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        open_page(c.page);
        const opt_row* r = row(c.label);
        // The row's index is its distance from the start of the list; rows() accepts null when the
        // count is not wanted.
        s_sel = static_cast<int>(r - rows(nullptr));
        // Copied because activate sets s_sel to 0, after which the old selection survives only in
        // s_ret_sel.
        const int sel = s_sel;
        sounds_->clear();
        LogLines log;
        activate(r);
        EXPECT_EQ(s_page, kPagePad);
        EXPECT_EQ(s_ctl_player, c.player);
        EXPECT_EQ(s_ret_page, c.page);
        EXPECT_EQ(s_ret_sel, sel);
        EXPECT_EQ(s_sel, 0);
        EXPECT_EQ(selects(), 1);
        EXPECT_EQ(log.text(), "[OPTIONS] player " + std::to_string(c.player) + "'s controls opened\n");
        int n = 0;
        const opt_row* list = rows(&n);
        // Sixteen pad buttons at 0 to 15, then the reset at 16.
        ASSERT_EQ(n, 17);
        EXPECT_STREQ(list[0].label, "A Button:");
        EXPECT_EQ(list[15].kind, kRowPadButton);
        EXPECT_STREQ(list[16].label, c.reset);
        EXPECT_EQ(list[16].kind, kRowResetPad);
    }
}

// Pad buttons run from 0 to 16 and wrap both ways: 16 + 1 gives 0, and 0 - 1 gives 16. Each wrap
// counts as a move.
TEST_F(OptionPages, BindingRowsStepPadButtonsOnlyForButtonActions) {
    open_page(kPageControls);
    const opt_row* a = row("A Button:");
    const opt_row* forward = row("Move Forward:");
    xbox_BindAssignPad(a->id, 16);
    change(a, +1);
    EXPECT_EQ(xbox_BindPad(a->id), 0u);
    change(a, -1);
    EXPECT_EQ(xbox_BindPad(a->id), 16u);
    EXPECT_EQ(moves(), 2);
    // A stick direction has no pad button: left and right do nothing.
    const uint32_t before = xbox_BindPad(forward->id);
    change(forward, +1);
    change(forward, -1);
    EXPECT_EQ(xbox_BindPad(forward->id), before);
    EXPECT_EQ(moves(), 2);
}

// Choosing a pad row steps it forward like a right press, with a move sound: 4 becomes 5, then two
// steps left give 3, three moves in all. Player 2's binding for the same action must not follow.
TEST_F(OptionPages, APlayersPadRowsStepTheirButtonAndResetThem) {
    // Set before the page opens, as the rows and the reset label are for this player.
    s_ctl_player = 3;
    open_page(kPagePad);
    const opt_row* b = row("B Button:");
    xbox_BindAssignPadP(3, b->id, 4);
    const uint32_t p2 = xbox_BindPadP(2, b->id);
    LogLines log;
    activate(b);
    EXPECT_EQ(xbox_BindPadP(3, b->id), 5u);
    EXPECT_EQ(xbox_BindPadP(2, b->id), p2);
    change(b, -1);
    change(b, -1);
    EXPECT_EQ(xbox_BindPadP(3, b->id), 3u);
    EXPECT_EQ(moves(), 3);
    activate(row("Reset P3 Controls"));
    // The default itself is not spelled out; it only has to differ from the 3 stepped to above.
    EXPECT_NE(xbox_BindPadP(3, b->id), 3u);
    EXPECT_EQ(selects(), 1);
    const std::string text = log.text();
    EXPECT_NE(text.find(std::string("[OPTIONS] player 3's B Button: ") + xbox_BindPadName(5) + "\n"), std::string::npos);
    EXPECT_NE(text.find("[OPTIONS] player 3's controls reset\n"), std::string::npos);
}

// Unlike a pad row, a key row does not step when chosen: it raises s_cap and makes the select
// sound.
TEST_F(OptionPages, ChoosingABindingStartsKeyCaptureAndResetRestoresEveryBinding) {
    open_page(kPageControls);
    activate(row("X Button:"));
    EXPECT_EQ(s_cap, 1);
    EXPECT_EQ(selects(), 1);
    // Action 0 is given a button other than its default, so the reset has something visible to
    // undo.
    xbox_BindAssignPad(0, 9);
    activate(row("Reset Controls"));
    EXPECT_NE(xbox_BindPad(0), 9u);
    EXPECT_EQ(selects(), 2);
}

TEST_F(OptionPages, ButtonRowsIgnoreLeftAndRight) {
    // Their ids are no settings: stepping them must leave the settings be.
    open_page(kPageCoop);
    // Both settings are read before and after because a row's id, taken for a setting's number,
    // would step a graphics setting: the two buttons carry ids 2 and 0.
    const int aspect = xbox_GfxIndex(GFX_ASPECT);
    const int fps = xbox_GfxIndex(GFX_FPS);
    change(row("P2 Controls"), +1);  // id 2
    open_page(kPageControls);
    change(row("Reset Controls"), +1);  // id 0
    EXPECT_EQ(xbox_GfxIndex(GFX_ASPECT), aspect);
    EXPECT_EQ(xbox_GfxIndex(GFX_FPS), fps);
    // Left and right must not press the button either, so the page stays put.
    EXPECT_EQ(s_page, kPageControls);
    EXPECT_EQ(moves(), 0);
}

// Versus rows change their own variables and lobby rows the lobby settings. Lobby row 3, the hero,
// depends on the mode at the moment of the step, so the same row pointer is first inert and then
// live.
TEST_F(OptionPages, VersusAndLobbyRowsStepTheirOwnChoices) {
    open_page(kPageMenu);
    s_vsmenu = 1;
    const opt_row* arena = row("Arena:");
    const int before = s_vs_arena;
    change(arena, +1);
    EXPECT_NE(s_vs_arena, before);
    EXPECT_EQ(moves(), 1);
    s_vsmenu = 0;
    s_netmenu = 1;
    int n = 0;
    const opt_row* lobby = cm_rows(&n);
    change(&lobby[3], -1);  // co-op: the hero is picked at the character select
    EXPECT_EQ(moves(), 1);  // no change reported
    EXPECT_EQ(settings_hero(0), 0);
    settings_mode() = 1;  // versus: the hero row steps
    change(&lobby[3], +1);
    EXPECT_EQ(moves(), 2);
    EXPECT_EQ(settings_hero(0), 1);
}

// Choosing a device row acts as a step, so it makes the move sound and not the select sound.
// Players count from 0 in the array, so player 2 is entry 1.
TEST_F(OptionPages, DeviceRowsStepTheDeviceChoice) {
    devices(2);
    open_page(kPageCoop);
    const opt_row* p2 = row("P2 Device:");
    const int32_t before = xbox_input_dev_choice[1];
    activate(p2);
    EXPECT_NE(xbox_input_dev_choice[1], before);
    EXPECT_EQ(moves(), 1);
    EXPECT_EQ(selects(), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
