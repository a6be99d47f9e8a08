// The Online menu: its buttons by the lobby's state, what each does, the
// host's hand-over to the Co-op menu, and the typing of the address and port.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "front_end_test.h"
#include "menu_sounds.h"
#include "input/input_host.h"
#include "input/input_testing.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_pages.h"
#include "mods/net/net_state.h"
#include "platform/system.h"
#include "runtime/placeholders.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

class OnlineMenu : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        reset();
        // The keyboard: the game window in front, the system's key state
        // from the test's table.
        g_input_host.window = [] { return uintptr_t{0x1234}; };
        g_input_host.foreground = [](int* ours) {
            if (ours) *ours = 1;
            return uintptr_t{0x1234};
        };
        g_input_host.is_wine = [] { return 0; };
        g_input_host.async_key_down = [](uint32_t code) { return code < 256 && keys()[code] ? 1 : 0; };
        g_input_host.window_key_down = [](uint32_t) { return 0; };
        g_input_host.window_key_clear = [](uint32_t) {};
        open_page(kPageMenu);
        s_netmenu = 1;
        sounds_ = std::make_unique<MenuSounds>();
    }
    void TearDown() override {
        sounds_.reset();
        reset();
        FrontEndTest::TearDown();
    }
    static void reset() {
        xbox_input_reset_for_tests();
        option_pages_reset_for_tests();
        online_menu_reset_for_tests();
        g_net_lobby_neighbours = {};
        net_reset_for_tests();
        std::memset(keys(), 0, 256);
    }
    static uint8_t* keys() {
        static uint8_t held[256];
        return held;
    }
    static net_lobby_neighbour_record& lobby() { return g_net_lobby_neighbours; }
    static void state(int s) { lobby().answer[LOBBY_CALL_STATE] = s; }
    // Holds the keys (and lets go of every other), then one look on `row`.
    static void look(int row, std::initializer_list<uint32_t> held = {}) {
        std::memset(keys(), 0, 256);
        for (uint32_t k : held) keys()[k] = 1;
        net_type_keys(row);
    }
    static std::string typed() { return lobby().typed; }
    static std::string typed_port() { return lobby().typed_port; }
    std::unique_ptr<MenuSounds> sounds_;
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
        lobby().answer[LOBBY_CALL_READY] = c.ready;
        EXPECT_EQ(net_nbuttons(), c.count);
        EXPECT_EQ(cm_ntop(), c.count);
        EXPECT_STREQ(net_top_label(0), c.first);
        EXPECT_STREQ(net_top_label(1), c.second);
        EXPECT_STREQ(cm_top(0), c.first);
        EXPECT_STREQ(net_top_label(-1), "");
    }
}

TEST_F(OnlineMenu, EachButtonRunsItsLobbyAction) {
    struct Case {
        int state, button;
        net_lobby_call call;
    } const cases[] = {
        {0, 0, LOBBY_CALL_HOST},         {0, 1, LOBBY_CALL_JOIN},  {1, 0, LOBBY_CALL_START},
        {1, 1, LOBBY_CALL_LEAVE},        {2, 0, LOBBY_CALL_LEAVE}, {3, 0, LOBBY_CALL_TOGGLE_READY},
        {3, 1, LOBBY_CALL_LEAVE},
    };
    const net_lobby_call actions[] = {LOBBY_CALL_HOST, LOBBY_CALL_JOIN, LOBBY_CALL_START, LOBBY_CALL_LEAVE,
                                      LOBBY_CALL_TOGGLE_READY};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " button " << c.button);
        lobby() = {};
        sounds_->clear();
        state(c.state);
        s_sel = 5;
        net_top_action(c.button);
        for (net_lobby_call a : actions) EXPECT_EQ(lobby().calls[a], a == c.call ? 1 : 0) << a;
        EXPECT_EQ(sounds_->selects(), 1);
        EXPECT_EQ(s_sel, 0);
        EXPECT_EQ(s_netmenu, 1);
        EXPECT_EQ(mk_coop_menu_on, 0);
    }
}

TEST_F(OnlineMenu, TheHostsCoopStartHandsOverToTheCoopMenuWithRunningValuesOnly) {
    write_ini("[Coop]\nplayers=0\np2_teleport=1\np2_bot=1\np3_bot=1\np4_bot=2\n");
    const std::string file = ini_text();
    g_net.s_np = 4;
    state(1);
    lobby().answer[LOBBY_CALL_START] = 2;
    lobby().answer[LOBBY_CALL_COOP_FLOW] = 1;
    s_sel = 1;
    LogLines log;
    net_top_action(0);
    EXPECT_EQ(log.text(), "[NETMENU] the host goes on to the Co-op menu (4 players)\n");
    EXPECT_EQ(s_page, kPageMenu);
    EXPECT_EQ(s_netmenu, 0);
    EXPECT_EQ(s_vsmenu, 0);
    EXPECT_EQ(s_sel, 0);
    EXPECT_EQ(s_cm_rtop, 0);
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(mk_coop_setting(7), 2);  // 4 players
    for (int i : {3, 4, 9, 10}) EXPECT_EQ(mk_coop_setting(i), 0) << i;
    EXPECT_EQ(ini_text(), file);
    // The twins stay unset.
    for (int i : {3, 4, 7, 9, 10}) {
        char* twin = plat_env_get(mk_coop_setting_env(i));
        EXPECT_EQ(twin, nullptr) << i;
        std::free(twin);
    }
    // The co-op menu of the online flow.
    int n = 0;
    const opt_row* list = rows(&n);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(list[0].label, "Player Icons:");
    EXPECT_STREQ(cm_top(0), "New Game");
}

TEST_F(OnlineMenu, AHostsStartThatTheLobbyTakesStaysOnTheOnlineMenu) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        state(1);
        lobby().answer[LOBBY_CALL_START] = answer;
        LogLines log;
        net_top_action(0);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(s_netmenu, 1);
        EXPECT_EQ(mk_coop_menu_on, 0);
    }
}

TEST_F(OnlineMenu, DigitsTypeOnBothRowsLettersAndMarksOnlyOnTheAddress) {
    struct Case {
        uint32_t key;
        const char *address, *port;
    } const cases[] = {
        {0x30, "0", "0"}, {0x39, "9", "9"}, {0x60, "0", "0"}, {0x69, "9", "9"}, {0x41, "a", ""},
        {0x5A, "z", ""},  {0x6E, ".", ""},  {0xBE, ".", ""},  {0xBD, "-", ""},  {0x08, "<", "<"},
        {0x2E, "<", "<"}, {0x20, "", ""},   {0x0D, "", ""},   {0x6D, "", ""},   {0x70, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        lobby() = {};
        look(5);
        look(5, {c.key});
        look(5);
        look(6);
        look(6, {c.key});
        EXPECT_EQ(typed(), c.address);
        EXPECT_EQ(typed_port(), c.port);
    }
}

TEST_F(OnlineMenu, DeletionsRepeatAfter400msThenEvery60ms) {
    look(5);
    look(5, {0x08});
    EXPECT_EQ(typed(), "<");
    const struct {
        uint64_t after;  // ms since the press
        size_t deleted;
    } steps[] = {{1, 1}, {399, 1}, {400, 2}, {401, 2}, {459, 2}, {460, 3}, {500, 3}, {520, 4}, {600, 5}};
    const uint64_t start = now();
    for (const auto& s : steps) {
        now() = start + s.after;
        look(5, {0x08});
        EXPECT_EQ(typed().size(), s.deleted) << s.after;
    }
    // Other keys do not repeat.
    lobby() = {};
    look(5);
    look(5, {0x31});
    now() += 2000;
    look(5, {0x31});
    EXPECT_EQ(typed(), "1");
}

TEST_F(OnlineMenu, AKeyHeldWhileArrivingOnTheRowTypesNothingUntilPressedAgain) {
    look(4, {0x31});
    look(5, {0x31});
    look(5, {0x31});
    EXPECT_EQ(typed(), "");
    look(5);
    look(5, {0x31});
    EXPECT_EQ(typed(), "1");
    // Leaving the row marks every key again.
    look(4, {0x32});
    look(6, {0x32});
    EXPECT_EQ(typed_port(), "");
}

TEST_F(OnlineMenu, NothingIsTypedOnceALobbyExists) {
    state(1);
    look(5);
    look(5, {0x31});
    EXPECT_EQ(typed(), "");
    EXPECT_EQ(lobby().calls[LOBBY_CALL_TYPE], 0);
}

TEST_F(OnlineMenu, TypedKeysAreLoggedUnderTheSwitch) {
    set_switch("MK_NET_TYPELOG", "1");
    LogLines log;
    look(4);
    look(5);
    look(5, {0x41});
    look(5, {0x08});
    EXPECT_EQ(log.text(), "[NETTYPE] row 4\n[NETTYPE] row 5\n[NETTYPE] row 5 key 41 -> 'a'\n"
                          "[NETTYPE] row 5 key 08 -> '<'\n");
}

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

TEST_F(OnlineMenu, TheLobbyStandInsAnswerNoLobby) {
    EXPECT_EQ(mk_net_lobby_state(), 0);
    EXPECT_EQ(mk_net_lobby_start(), 0);
    EXPECT_EQ(mk_net_joiner_waiting(), 0);
    EXPECT_EQ(mk_net_coop_flow(), 0);
    EXPECT_STREQ(mk_net_lobby_label(5), "");
    EXPECT_STREQ(mk_net_lobby_label(7), "");
    char text[8] = "xxxxxxx";
    mk_net_lobby_value(2, text, sizeof text);
    EXPECT_STREQ(text, "");
    lobby().value[2] = "a longer value";
    mk_net_lobby_value(2, text, sizeof text);
    EXPECT_STREQ(text, "a longe");
    mk_net_lobby_status(text, 0);  // no room: nothing written
    EXPECT_STREQ(text, "a longe");
    EXPECT_EQ(lobby().calls[LOBBY_CALL_VALUE], 2);
    EXPECT_EQ(lobby().last[LOBBY_CALL_VALUE][0], 2);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
