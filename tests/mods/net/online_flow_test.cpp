// The out-of-play tick, one table over role, mode and screens: the co-op
// host's map flow (byte 22, the save flags cleared, the line, the banner;
// screen 4 back to the Online menu, screen 6 the hand-off), the co-op
// joiner at the map, versus and the other screens; nothing in the lobby,
// without a role or before the first meeting; the host's WELCOME every
// 251 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/net/online_flow.h"
#include "mods/net/relaunch.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class OutOfPlay : public LockstepTest {
protected:
    Peer peer_;
    FakeGame game_;
    net_state* n_ = nullptr;

    void SetUp() override {
        LockstepTest::SetUp();
        n_ = &peer_.use();
        fake_port();
    }
    // The fake game, its waits on the test clock, level 3 and a planted progress block.
    void fake_port() {
        use_fake_game(*n_, game_);
        n_->game.sleep = [](uint32_t ms) { advance(ms); };
        n_->game.level_now = [] { return 3u; };
        n_->game.progress_get = [](uint8_t* block) {
            for (int i = 0; i < kNetSaveBytes; i++) block[i] = static_cast<uint8_t>(i * 7);
        };
    }
    void online(int role, uint8_t mode, uint32_t meeting = 1) {
        net_state& n = *n_;
        n.s_role = role;
        n.s_me = role == 1 ? 0 : 1;
        n.s_np = 2;
        n.s_entry = meeting;
        n.s_welcomed = 1;
        n.s_settings.b[0] = mode;
        n.s_settings.b[1] = 2;
        n.s_peer_seen[0] = static_cast<uint32_t>(peer_clock().load());
    }
};

TEST_F(OutOfPlay, OneTableOfRolesModesAndScreens) {
    struct Step {
        uint32_t screen;
        std::vector<int> relaunches;  // all so far
    };
    const struct {
        const char* what;
        int role;
        uint8_t mode;
        uint32_t meeting;
        uint8_t lobby;
        std::vector<Step> steps;
        uint8_t byte22;  // at the end
    } cases[] = {
        {"co-op host: the map, then the Online menu", 1, 0, 1, 0, {{1, {}}, {5, {}}, {4, {0}}}, 1},
        {"co-op host: the map, then play starts the hand-off", 1, 0, 1, 0, {{1, {}}, {6, {1}}}, 1},
        {"co-op joiner at the map waits in the lobby", 2, 0, 1, 0, {{1, {0}}}, 1},
        {"co-op joiner elsewhere", 2, 0, 1, 0, {{9, {}}, {10, {}}}, 0},
        {"co-op joiner at screen 4", 2, 0, 1, 0, {{4, {0}}}, 0},
        {"versus host at the map", 1, 1, 1, 0, {{1, {0}}}, 0},
        {"versus host at screen 4", 1, 1, 1, 0, {{4, {0}}}, 0},
        {"versus joiner at the map", 2, 1, 1, 0, {{1, {0}}}, 0},
        {"versus joiner at screen 4", 2, 1, 1, 0, {{4, {0}}}, 0},
        {"versus host after the level", 1, 1, 1, 0, {{9, {}}, {2, {}}}, 0},
        {"co-op host on screen 4 without the map", 1, 0, 1, 0, {{4, {0}}}, 0},
        {"in the lobby: nothing", 1, 0, 1, 1, {{1, {}}, {4, {}}}, 0},
        {"before the first meeting: nothing", 2, 1, 0, 0, {{1, {}}, {4, {}}}, 0},
        {"without a role: nothing", 0, 0, 1, 0, {{1, {}}, {4, {}}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net_reset_for_tests();
        n_ = &peer_.use();
        fake_port();
        game_.relaunches.clear();
        game_.banners.clear();
        online(c.role, c.mode, c.meeting);
        n_->s_lobby = c.lobby;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.screen);
            game_.screen = s.screen;
            mk_net_game_over_tick_();
            EXPECT_EQ(game_.relaunches, s.relaunches);
        }
        // The exported block of the last relaunch, byte 22.
        if (!game_.relaunches.empty()) {
            const char* hex = net_env_value(n_->s_relaunch_env, "MK_NET_SETTINGS");
            ASSERT_NE(hex, nullptr);
            EXPECT_EQ(std::string(hex).substr(44, 2), c.byte22 ? "01" : "00");
        }
    }
}

TEST_F(OutOfPlay, TheMapFlowBeginsOnceWithTheSaveFlagsCleared) {
    online(1, 0);
    for (int slot = 0; slot < kNetPlayers; slot++) n_->s_lb_saveok[slot] = 1;
    n_->s_save_ok = 1;
    for (uint8_t& have : n_->s_save_have) have = 1;
    game_.screen = 1;
    LogLines log;
    mk_net_game_over_tick_();
    EXPECT_EQ(n_->s_settings.b[22], 1);
    EXPECT_EQ(n_->s_save_ok, 0);
    for (int slot = 0; slot < kNetPlayers; slot++) EXPECT_EQ(n_->s_lb_saveok[slot], 0) << slot;
    for (uint8_t have : n_->s_save_have) EXPECT_EQ(have, 0);
    EXPECT_TRUE(game_.has_banner("ONLINE: choose the next mission -- the others are waiting|"));
    EXPECT_NE(n_->s_ban_until, 0u) << "for 5000 ms";
    // The flow goes on away from the map (screen 5: the mission's menus), once.
    game_.screen = 5;
    mk_net_game_over_tick_();
    mk_net_game_over_tick_();
    EXPECT_EQ(count_of(log.text(), "[NET] at the map: the host chooses the next mission\n"), 1u);
    EXPECT_TRUE(game_.relaunches.empty());
    game_.screen = 6;
    LogLines hand_off;
    mk_net_game_over_tick_();
    EXPECT_TRUE(hand_off.has("[NET] the host's mission chosen: to every player\n"));
    EXPECT_TRUE(hand_off.has("[NET] the host's mission: Hollik's Tomb, his hero caldrin -- the save to every player\n"));
    EXPECT_EQ(game_.relaunches, std::vector<int>{1}) << "the hand-off ends in the relaunch";
}

TEST_F(OutOfPlay, TheHostsWelcomeEvery251Ms) {
    Stranger joiner;
    ASSERT_EQ(net_open(0), 1);
    online(1, 1);
    const plat_udp_addr a = plat_udp_addr_make(kPeerLoopback, static_cast<uint16_t>(joiner.port()));
    std::memcpy(n_->s_peer[1], a.data, sizeof(n_->s_peer[1]));
    n_->s_peer_len[1] = a.len;
    net_present_set(*n_, 1, 1);
    game_.screen = 9;
    auto welcomes = [&joiner] {
        int count = 0;
        for (std::vector<uint8_t> d = joiner.receive(); !d.empty(); d = joiner.receive())
            if (d.size() > 5 && d[5] == static_cast<uint8_t>(net_kind::WELCOME)) count++;
        return count;
    };
    mk_net_game_over_tick_();
    EXPECT_EQ(welcomes(), 1);
    advance(250);
    mk_net_game_over_tick_();
    EXPECT_EQ(welcomes(), 0) << "250 ms";
    advance(1);
    mk_net_game_over_tick_();
    EXPECT_EQ(welcomes(), 1) << "251 ms";
    EXPECT_TRUE(game_.relaunches.empty());
}

TEST_F(OutOfPlay, TheStepRunsTheTickOutOfPlay) {
    online(2, 1);
    game_.screen = 4;
    game_.loaded = 0;
    mk_net_step();
    EXPECT_EQ(game_.relaunches, std::vector<int>{0});
}

}  // namespace VAVODO_TEST_FILE
