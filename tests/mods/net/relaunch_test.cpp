// The relaunch through its seam: the list handed over, the log line, the
// socket closed first, byte 22 forgotten in memory only; a start that fails
// ends the online game in this process (one attempt, the line and the
// banner, the local pad and the overlay back); the vote's modes; a program
// that did not start as the game never starts itself again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "input/pad_state.h"
#include "lockstep_fixture.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/net/lobby.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/relaunch.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "platform/system.h"
#include "window/overlay_menu.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

struct Seen {
    int mode;
    std::string tweaks, lobby, settings;
    bool socket_open;
};
std::vector<Seen>& seen() {
    static std::vector<Seen> s;  // not per player
    return s;
}
unsigned long& seam_error() {
    static unsigned long e = 0;  // not per player
    return e;
}

class Relaunch : public OwnPeerTest {
protected:
    int offline_calls_ = 0;

    void SetUp() override {
        OwnPeerTest::SetUp();
        seen().clear();
        seam_error() = 2;
        n_->game.relaunch = [](int mode) {
            net_state& n = net_live();
            auto v = [&n](const char* name) {
                const char* value = net_env_value(n.s_relaunch_env, name);
                return std::string(value ? value : "?");
            };
            seen().push_back({mode, v("MK_TWEAKS"), v("MK_NET_LOBBY"), v("MK_NET_SETTINGS"), net_sock(n) != kPlatUdpClosed});
            t_fake_game->relaunches.push_back(mode);
            n.s_relaunch_error = seam_error();
        };
    }
    // A joiner in a running game of two, its socket open.
    void joiner_in_game() {
        net_state& n = *n_;
        ASSERT_EQ(net_open(0), 1);
        n.s_role = 2;
        n.s_me = 1;
        n.s_np = 2;
        n.s_delay = 3;
        n.s_welcomed = 1;
        net_present_set(n, 0, 1);
        as_after_meeting(n);
    }
};

TEST_F(Relaunch, TheSeamGetsTheListWithTheSocketClosedAndByte22IsForgottenInMemoryOnly) {
    joiner_in_game();
    n_->s_settings.b[0] = 0;
    n_->s_settings.b[1] = 2;
    n_->s_settings.b[22] = 1;
    LogLines log;
    net_relaunch(kNetRelaunchMenu);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].mode, 0);
    EXPECT_FALSE(seen()[0].socket_open) << "closed before the new process starts: no BYE leaves";
    EXPECT_EQ(seen()[0].settings.substr(44, 2), "01") << "the exported block keeps byte 22";
    EXPECT_EQ(seen()[0].lobby, "join:127.0.0.1:27960");
    EXPECT_EQ(n_->s_settings.b[22], 0) << "this process forgets it";
    EXPECT_TRUE(log.has("[NET] starting the game again: back to the Online menu\n"));
    EXPECT_TRUE(log.has("[NET] could not start the game again (2)\n"));

    // Into the game, byte 22 stays.
    n_->s_settings.b[22] = 1;
    net_relaunch(kNetRelaunchGame);
    EXPECT_EQ(n_->s_settings.b[22], 1);
    EXPECT_EQ(seen().back().tweaks, "SKIPMAINMENU=1;HERO=caldrin;LEVEL=00HALV1");
}

TEST_F(Relaunch, TheVoteAsksForTheLevelAgainOrTheOnlineMenu) {
    const struct {
        int result, mode;
    } votes[] = {{1, 1}, {2, 0}, {0, 0}, {5, 0}};
    for (const auto& v : votes) {
        mk_net_relaunch_vote(v.result);
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().mode, v.mode) << v.result;
    }
    LogLines log;
    mk_net_relaunch_vote(1);
    EXPECT_TRUE(log.has("[NET] starting the game again: into the online game\n"));
}

TEST_F(Relaunch, AFailedStartFromAJoinersHostGonePathEndsTheOnlineGame) {
    joiner_in_game();
    // The real pad source and overlay lock of an online game.
    n_->game.offline = net_game_offline;
    int (*pad_before)(uint32_t, xbox_pad_state*) = xbox_pad_net;
    vavodo_hook_set(xbox_pad_net, net_pad_hook);
    xbox_gfxmenu_locked = 1;
    n_->s_host_gone = 1;  // the host said goodbye: the step's host-gone path
    LogLines log;
    clock_runs().store(true);
    for (int frame = 0; frame < 10; frame++) {
        game_.pad = xbox_pad_state{};
        game_.pad.lx = static_cast<int16_t>(500 + frame);
        mk_net_step();
    }
    clock_runs().store(false);
    EXPECT_EQ(game_.relaunches, std::vector<int>{3}) << "one attempt";
    EXPECT_EQ(count_of(log.text(), "[NET] could not start the game again (2)\n"), 1u);
    EXPECT_TRUE(game_.has_banner("ONLINE: could not start the game again|"));
    EXPECT_EQ(n_->s_role, 0);
    EXPECT_EQ(n_->s_welcomed, 0);
    EXPECT_EQ(n_->s_active, 0);
    for (int slot = 0; slot < kNetPlayers; slot++) EXPECT_EQ(net_present(*n_, slot), 0) << slot;
    EXPECT_EQ(mk_net_on(), 0);
    // The next frames play offline: the local pad answers, the overlay may open.
    EXPECT_EQ(vavodo_hook_get(xbox_pad_net), nullptr);
    EXPECT_EQ(net_pad_hook(0, nullptr), -1);
    EXPECT_EQ(xbox_gfxmenu_locked.load(), 0);
    vavodo_hook_set(xbox_pad_net, pad_before);
}

TEST_F(Relaunch, AProgramThatDidNotStartAsTheGameStartsNothing) {
    // The fixture's record on the default seam: this test program was not
    // started as the game, so nothing starts and the relaunch fails.
    n_->game.relaunch = net_game_relaunch;
    n_->s_role = 1;
    LogLines log;
    net_relaunch(kNetRelaunchMenu);
    EXPECT_TRUE(log.has("[NET] this program does not start itself again\n"));
    EXPECT_TRUE(log.has("[NET] could not start the game again (1)\n"));
    EXPECT_EQ(n_->s_role, 0);
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// The heroes check of the Online page: the first process turns the extra
// heroes on and starts again into the Online menu (mode 4); the process
// that relaunch starts has them ready (its MK_HEROES=2) and stays.
TEST_F(Relaunch, TheHeroesCheckRestartsOnceAndTheNewProcessHasTheHeroesReady) {
    TempDir folder("relaunch_heroes");
    char saved[sizeof g_exe_dir];
    std::snprintf(saved, sizeof saved, "%s", g_exe_dir);
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", folder.path().string().c_str());
    mk_setenv("MK_HEROES", nullptr);
    mk_env_reset_for_tests();
    heroes_switch_reset_for_tests();
    n_->s_role = 1;
    n_->s_lobby = 1;
    ASSERT_EQ(mk_heroes_online_ready(), 0) << "this process started with the extra heroes off";
    mk_net_heroes_check();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].mode, 4);
    EXPECT_EQ(seen()[0].lobby, "off");
    bool removed = true;
    const char* heroes = net_env_value(n_->s_relaunch_env, "MK_HEROES", &removed);
    ASSERT_NE(heroes, nullptr);
    EXPECT_FALSE(removed);
    EXPECT_STREQ(heroes, "2");
    EXPECT_STREQ(net_env_value(n_->s_relaunch_env, "MK_NET_NOTE"), "ONLINE: the Extra heroes mod is on (unlocked for testing)");

    // The new process: started with MK_HEROES=2 in the Online menu, not connected.
    mk_setenv("MK_HEROES", heroes);
    mk_env_reset_for_tests();
    heroes_switch_reset_for_tests();
    EXPECT_EQ(mk_heroes_online_ready(), 1);
    mk_net_heroes_check();
    EXPECT_EQ(seen().size(), 1u) << "no second restart";

    mk_setenv("MK_HEROES", nullptr);
    mk_env_reset_for_tests();
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved);
    heroes_switch_reset_for_tests();
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// The list written into this process's environment, as the new process
// would find it; the old values back at the end.
class ListInEnvironment {
public:
    explicit ListInEnvironment(const net_env_list& list) {
        for (int i = 0; i < list.count; i++) {
            const net_env_change& c = list.items[i];
            saved_.push_back({c.name, plat_env_get(c.name)});
            plat_env_set(c.name, c.remove ? nullptr : c.value);
        }
        mk_env_reset_for_tests();
    }
    ~ListInEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            plat_env_set(it->first.c_str(), it->second);
            std::free(it->second);
        }
        mk_env_reset_for_tests();
    }
    ListInEnvironment(const ListInEnvironment&) = delete;
    ListInEnvironment& operator=(const ListInEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, char*>> saved_;
};

TEST_F(Relaunch, AfterTheHostLeftTheNewProcessIsInTheOnlineMenuNotConnectedWithTheNote) {
    joiner_in_game();
    n_->s_settings.b[0] = 1;
    n_->s_settings.b[1] = 2;
    net_relaunch(kNetRelaunchHostLeft);
    const net_env_list list = n_->s_relaunch_env;
    ListInEnvironment env(list);
    Peer next;  // the new process's record
    FakeGame next_game;
    net_state& n = next.use();
    use_fake_game(n, next_game);
    const uint64_t started = peer_clock().load();
    mk_net_init();
    EXPECT_EQ(n.s_role, 0) << "not connected";
    EXPECT_EQ(n.s_lobby, 1) << "in the Online menu";
    EXPECT_EQ(n.s_settings.b[0], 1) << "the block came with it";
    EXPECT_EQ(n.s_want_slot, 1);
    EXPECT_TRUE(next_game.has_banner("ONLINE: the host left the game|"));
    EXPECT_EQ(n.s_ban_until, static_cast<uint32_t>(started) + 8000u) << "shown for 8000 ms";
    EXPECT_EQ(next_game.relaunches.size(), 0u);
    net_bind_thread(nullptr);
}

}  // namespace VAVODO_TEST_FILE
