// The Online menu: its buttons by the lobby's state, what each does, the
// host's hand-over to the Co-op menu, and the typing of the address and port.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "menu_sounds.h"
#include "input/input_host.h"
#include "input/input_testing.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_pages.h"
#include "mods/net/lobby.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_state.h"
#include "platform/system.h"
#include "support/log_lines.h"
#include "support/reserved_udp_port.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Sets the lobby record and the menu variables directly, calls one menu function and checks the
// record, banners, sounds and log lines that follow. The lobby calls back through hooks that
// collect banner titles and turn its waits into steps of the test clock. Typing is polled: each
// look() fills the key table and runs net_type_keys() once, so a key press needs an earlier look
// on the same row without that key. Since the record and menu variables are global, reset() runs
// both before and after a test.
class OnlineMenu : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // The lobby keeps online.ini in the working folder: a folder of the test's.
        folder_ = std::make_unique<TempDir>("online_menu");
        // Remembered before the move, because the working folder belongs to the whole process and
        // TearDown must return to it.
        before_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_->path());
        reset();
        // The keyboard: the game window in front, the system's key state
        // from the test's table.
        g_input_host.window = [] { return uintptr_t{0x1234}; };
        g_input_host.foreground = [](int* ours) {
            if (ours) *ours = 1;
            return uintptr_t{0x1234};
        };
        g_input_host.is_wine = [] { return 0; };
        // Codes of 256 and above read as not held, which keeps the lookup inside the table.
        g_input_host.async_key_down = [](uint32_t code) { return code < 256 && keys()[code] ? 1 : 0; };
        // The window's own key state always answers up, so the test's table is the single source
        // of held keys.
        g_input_host.window_key_down = [](uint32_t) { return 0; };
        g_input_host.window_key_clear = [](uint32_t) {};
        open_page(kPageMenu);
        s_netmenu = 1;
        sounds_ = std::make_unique<MenuSounds>();
    }
    void TearDown() override {
        sounds_.reset();
        reset();
        // The process has to leave the folder before the next line deletes it, as Windows refuses
        // to remove a folder that is in use as the working one.
        std::filesystem::current_path(before_);
        folder_.reset();
        FrontEndTest::TearDown();
    }
    static void reset() {
        xbox_input_reset_for_tests();
        option_pages_reset_for_tests();
        online_menu_reset_for_tests();
        lobby_reset();
        std::memset(keys(), 0, 256);
    }
    // The lobby's record afresh: banners kept, its waits on the test clock.
    static void lobby_reset() {
        // The reset comes before the hooks, which are set on the fresh record. The titles are
        // cleared last, so a test starts with none.
        net_reset_for_tests();
        net_live().game.banner = [](const char* title, const char*) { banners().push_back(title); };
        net_live().game.sleep = [](uint32_t ms) { now() += ms; };
        banners().clear();
    }
    static uint8_t* keys() {
        static uint8_t held[256];
        return held;
    }
    static std::vector<std::string>& banners() {
        static std::vector<std::string> titles;
        return titles;
    }
    // The lobby in state `s` (0 not connected, 1 host, 2 joiner, 3 welcomed), no socket.
    static void state(int s) {
        // Welcomed is set for the host as well as for state 3. States 2 and 3 share role 2 and
        // differ in that flag alone.
        net_state& n = net_live();
        n.s_role = s == 0 ? 0 : s == 1 ? 1 : 2;
        n.s_welcomed = s == 3 || s == 1 ? 1 : 0;
        n.s_lobby = s ? 1 : 0;
    }
    // Every joiner slot present and ready, `players` in the block.
    static void everyone_ready(int players) {
        net_state& n = net_live();
        settings_players() = static_cast<uint8_t>(players);
        // Slot 0 is passed over, as it is no joiner's: with 4 players, slots 1 to 3 are marked.
        for (int slot = 1; slot < players; slot++) {
            net_present_set(n, slot, 1);
            n.s_lb_ready[slot] = 1;
        }
    }
    // The typing rows start from a known address and port.
    static void typing_from(const char* address, int port) {
        std::snprintf(net_live().s_host_addr, sizeof(net_live().s_host_addr), "%s", address);
        net_live().s_port = port;
    }
    // Holds the keys (and lets go of every other), then one look on `row`.
    static void look(int row, std::initializer_list<uint32_t> held = {}) {
        // The table is emptied first, so a key missing from the list counts as released in this
        // look. Calling look(5) between two presses is how the tests let a key go.
        std::memset(keys(), 0, 256);
        for (uint32_t k : held) keys()[k] = 1;
        net_type_keys(row);
    }
    static std::string typed() { return net_live().s_host_addr; }
    static std::string typed_port() { return std::to_string(net_live().s_port); }
    std::unique_ptr<MenuSounds> sounds_;
    std::unique_ptr<TempDir> folder_;
    std::filesystem::path before_;
};

TEST_F(OnlineMenu, TheButtonsFollowTheLobbyState) {
    struct Case {
        int state, ready, count;
        const char *first, *second;
    } const cases[] = {
        {0, 0, 2, "Host Game", "Join Game"}, {1, 0, 2, "Start Game", "Leave"}, {2, 0, 1, "Leave", ""},
        {3, 0, 2, "Ready", "Leave"},         {3, 1, 2, "Not Ready", "Leave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " ready " << c.ready);
        state(c.state);
        // Changes a label only in state 3, where the first button goes from Ready to Not Ready.
        net_live().s_my_ready = static_cast<uint8_t>(c.ready);
        EXPECT_EQ(net_nbuttons(), c.count);
        EXPECT_EQ(cm_ntop(), c.count);
        EXPECT_STREQ(net_top_label(0), c.first);
        EXPECT_STREQ(net_top_label(1), c.second);
        // cm_top() and cm_ntop() give the lobby's buttons here because SetUp left s_netmenu at 1.
        EXPECT_STREQ(cm_top(0), c.first);
        // A button number outside the list gives an empty label, just as button 1 does in state 2,
        // where Leave is the sole button.
        EXPECT_STREQ(net_top_label(-1), "");
    }
}

TEST_F(OnlineMenu, EachButtonRunsItsLobbyAction) {
    set_switch("MK_NET_BIND", "127.0.0.1");
    // Run after the switch is set, so that the lobby takes up the loopback address and not a value
    // read earlier.
    net_switches_reset_for_tests();
    // A port on the loopback address for the host, which no other process takes meanwhile.
    const vavodo_test::ReservedUdpPort reserved;
    const int free_port = reserved.port();
    ASSERT_GT(free_port, 0);
    struct Case {
        int state, button;
        int role_after;
        uint8_t ready_after;
        const char* banner;  // the start of the banner's title ("" none)
    } const cases[] = {
        {0, 0, 1, 0, "ONLINE: hosting on port "},           {0, 1, 2, 0, "ONLINE: joining 127.0.0.1 ..."},
        {1, 0, 1, 0, "ONLINE: not everyone is here yet"}, {1, 1, 0, 0, ""},
        {2, 0, 0, 0, ""},                                  {3, 0, 2, 1, ""},
        {3, 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " button " << c.button);
        // The order matters: the address and port are written into the fresh record, which a later
        // reset would replace. Clearing the sounds last keeps the count to this one press.
        lobby_reset();
        typing_from("127.0.0.1", free_port);
        sounds_->clear();
        state(c.state);
        // A value other than 0, so that the check below proves the action moved the selection back
        // to the top.
        s_sel = 5;
        net_top_action(c.button);
        EXPECT_EQ(net_live().s_role, c.role_after);
        EXPECT_EQ(net_live().s_my_ready, c.ready_after);
        if (c.banner[0]) {
            ASSERT_FALSE(banners().empty());
            // Tests for a matching start only, since the hosting title goes on with a port number
            // that differs from run to run.
            EXPECT_EQ(banners().back().rfind(c.banner, 0), 0u) << banners().back();
        } else {
            EXPECT_TRUE(banners().empty());
        }
        EXPECT_EQ(sounds_->selects(), 1);
        EXPECT_EQ(s_sel, 0);
        EXPECT_EQ(s_netmenu, 1);
        EXPECT_EQ(mk_coop_menu_on, 0);
        // The next case uses the same port again, so a socket left open by hosting could be in its
        // way.
        mk_net_lobby_leave();  // the socket closed
    }
}

TEST_F(OnlineMenu, TheHostsCoopStartHandsOverToTheCoopMenuWithRunningValuesOnly) {
    // The stored values differ from the ones the hand-over must set, so a setting taken from the
    // file or a write to it would show.
    write_ini("[Coop]\nplayers=0\np2_teleport=1\np2_bot=1\np3_bot=1\np4_bot=2\n");
    const std::string file = ini_text();
    g_net.s_np = 4;
    state(1);
    everyone_ready(4);  // a co-op Start the lobby takes (2)
    // Starts away from 0, so that the return to the first button can be seen.
    s_sel = 1;
    LogLines log;
    net_top_action(0);
    EXPECT_TRUE(log.has("[NET] the host chooses the save and the mission (4 players)\n")) << log.text();
    EXPECT_TRUE(log.has("[NETMENU] the host goes on to the Co-op menu (4 players)\n")) << log.text();
    EXPECT_EQ(mk_net_coop_flow(), 1);
    EXPECT_EQ(s_page, kPageMenu);
    EXPECT_EQ(s_netmenu, 0);
    EXPECT_EQ(s_vsmenu, 0);
    EXPECT_EQ(s_sel, 0);
    EXPECT_EQ(s_cm_rtop, 0);
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(mk_coop_setting(7), 2);  // 4 players
    // The file gives its teleport and bot keys 1 or 2, so these zeros are running values that the
    // hand-over put over it.
    for (int i : {3, 4, 9, 10}) EXPECT_EQ(mk_coop_setting(i), 0) << i;
    EXPECT_EQ(ini_text(), file);
    // The twins stay unset.
    for (int i : {3, 4, 7, 9, 10}) {
        // plat_env_get() hands over memory the caller frees. Here a null is expected, which free()
        // accepts.
        char* twin = plat_env_get(mk_coop_setting_env(i));
        EXPECT_EQ(twin, nullptr) << i;
        std::free(twin);
    }
    // The co-op menu of the online flow.
    int n = 0;
    const opt_row* list = rows(&n);
    // A fatal check, because the next line reads the first row of the list.
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(list[0].label, "Player Icons:");
    EXPECT_STREQ(cm_top(0), "New Game");
}

TEST_F(OnlineMenu, AHostsStartThatTheLobbyTakesStaysOnTheOnlineMenu) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        lobby_reset();
        // With no joiner marked as present, this alone is the refused case.
        state(1);
        // 0: refused (nobody here); 1: a versus Start whose relaunch did not happen.
        if (answer == 1) {
            everyone_ready(2);
            // Mode 1 makes the Start a versus one. The test above leaves the mode alone and gets
            // the co-op answer, the only one of the three that leaves this menu.
            settings_mode() = 1;
        }
        LogLines log;
        net_top_action(0);
        EXPECT_FALSE(log.has("[NETMENU]")) << log.text();
        // Compares two truth values, so the line must appear for the versus Start and must be
        // missing for the refused one.
        EXPECT_EQ(log.has("[NET] the host starts the game: Versus"), answer == 1) << log.text();
        EXPECT_EQ(s_netmenu, 1);
        EXPECT_EQ(mk_coop_menu_on, 0);
    }
}

TEST_F(OnlineMenu, DigitsTypeOnBothRowsLettersAndMarksOnlyOnTheAddress) {
    // 0x30 and 0x60 both type 0, and 0x08 and 0x2E both take off the last character. The port is a
    // number, so typing 0 turns 12 into 120 and a deletion leaves 1. 0x6D types nothing, although
    // 0xBD types a dash.
    struct Case {
        uint32_t key;
        const char *address, *port;  // from "ab" and 12
    } const cases[] = {
        {0x30, "ab0", "120"}, {0x39, "ab9", "129"}, {0x60, "ab0", "120"}, {0x69, "ab9", "129"}, {0x41, "aba", "12"},
        {0x5A, "abz", "12"},  {0x6E, "ab.", "12"},  {0xBE, "ab.", "12"},  {0xBD, "ab-", "12"},  {0x08, "a", "1"},
        {0x2E, "a", "1"},     {0x20, "ab", "12"},   {0x0D, "ab", "12"},   {0x6D, "ab", "12"},   {0x70, "ab", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        typing_from("ab", 12);
        look(5);
        look(5, {c.key});
        // Lets the key go before the change of row, because a key still held on arrival would type
        // nothing on row 6.
        look(5);
        look(6);
        look(6, {c.key});
        EXPECT_EQ(typed(), c.address);
        EXPECT_EQ(typed_port(), c.port);
    }
}

TEST_F(OnlineMenu, DeletionsRepeatAfter400msThenEvery60ms) {
    typing_from("abcdefghij", 12);
    look(5);
    look(5, {0x08});
    EXPECT_EQ(typed(), "abcdefghi");
    // The press deletes one at 0 ms and repeats fall due at 400, 460, 520 and 580 ms. The look at
    // 600 therefore finds 1 + 4 = 5 gone, while those at 459 and 500 come between two repeats.
    const struct {
        uint64_t after;  // ms since the press
        size_t deleted;
    } steps[] = {{1, 1}, {399, 1}, {400, 2}, {401, 2}, {459, 2}, {460, 3}, {500, 3}, {520, 4}, {600, 5}};
    const uint64_t start = now();
    for (const auto& s : steps) {
        // The time is set from the press, not added up, and the key is held in every look, so the
        // hold is never broken.
        now() = start + s.after;
        look(5, {0x08});
        EXPECT_EQ(10 - typed().size(), s.deleted) << s.after;
    }
    // Other keys do not repeat.
    typing_from("", 12);
    look(5);
    look(5, {0x31});
    now() += 2000;
    // Two seconds is far beyond the 400 ms after which a deletion would repeat, yet the digit
    // stands once.
    look(5, {0x31});
    EXPECT_EQ(typed(), "1");
}

TEST_F(OnlineMenu, AKeyHeldWhileArrivingOnTheRowTypesNothingUntilPressedAgain) {
    typing_from("", 0);
    look(4, {0x31});
    look(5, {0x31});
    // A second look with the key still down shows that the hold stays ignored, not just the first
    // look after arriving.
    look(5, {0x31});
    EXPECT_EQ(typed(), "");
    look(5);
    look(5, {0x31});
    EXPECT_EQ(typed(), "1");
    // Leaving the row marks every key again.
    look(4, {0x32});
    look(6, {0x32});
    // The port was 0 from the start, so a typed 2 would have made it 2.
    EXPECT_EQ(typed_port(), "0");
}

TEST_F(OnlineMenu, NothingIsTypedOnceALobbyExists) {
    typing_from("", 12);
    // The host's state is enough to close both rows, though the same keys in the same order type
    // in the tests above.
    state(1);
    look(5);
    look(5, {0x31});
    look(6);
    look(6, {0x31});
    EXPECT_EQ(typed(), "");
    EXPECT_EQ(typed_port(), "12");
}

TEST_F(OnlineMenu, TypedKeysAreLoggedUnderTheSwitch) {
    set_switch("MK_NET_TYPELOG", "1");
    LogLines log;
    look(4);
    look(5);
    look(5, {0x41});
    look(5, {0x08});
    // The menu's lines, each key's followed by the lobby's.
    EXPECT_EQ(log.text(), "[NETTYPE] row 4\n[NETTYPE] row 5\n[NETTYPE] address now \"127.0.0.1a\"\n"
                          "[NETTYPE] row 5 key 41 -> 'a'\n[NETTYPE] address now \"127.0.0.1\"\n"
                          "[NETTYPE] row 5 key 08 -> '<'\n");
}

// Selections count the two top buttons first, so row 5 is selection 7. After the two rows that
// type, each case breaks one condition (row, lobby, menu flag or page) and must give -1.
TEST_F(OnlineMenu, TypingIsReportedOnTheTypingRowsWithNoLobby) {
    struct Case {
        int page, netmenu, state, sel, typing;
    } const cases[] = {
        {kPageMenu, 1, 0, 2 + 5, 5}, {kPageMenu, 1, 0, 2 + 6, 6}, {kPageMenu, 1, 0, 2 + 4, -1},
        {kPageMenu, 1, 0, 2 + 7, -1}, {kPageMenu, 1, 1, 2 + 5, -1}, {kPageMenu, 0, 0, 2 + 5, -1},
        {kPageOnline, 1, 0, 2 + 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " net " << c.netmenu << " state " << c.state
                                        << " sel " << c.sel);
        s_page = c.page;
        s_netmenu = c.netmenu;
        state(c.state);
        s_sel = c.sel;
        EXPECT_EQ(mk_net_typing(), c.typing);
    }
}

TEST_F(OnlineMenu, TheLobbyNotConnectedAnswersForThePage) {
    EXPECT_EQ(mk_net_lobby_state(), 0);
    EXPECT_EQ(mk_net_lobby_start(), 0);
    EXPECT_EQ(mk_net_joiner_waiting(), 0);
    EXPECT_EQ(mk_net_coop_flow(), 0);
    EXPECT_STREQ(mk_net_lobby_label(5), "Host Address:");
    EXPECT_STREQ(mk_net_lobby_label(7), "");
    // Filled beforehand, so an empty result proves that the call wrote an end mark and did not
    // leave the buffer alone.
    char text[8] = "xxxxxxx";
    mk_net_lobby_value(7, text, sizeof text);
    EXPECT_STREQ(text, "");
    mk_net_lobby_value(2, text, sizeof text);
    // A longer text is cut to the room given: 7 characters and the end mark fill the 8 bytes.
    EXPECT_STREQ(text, "The hos");
    mk_net_lobby_status(text, 0);  // no room: nothing written
    EXPECT_STREQ(text, "The hos");
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
