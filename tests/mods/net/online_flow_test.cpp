// The out-of-play tick, one table over role, mode and screens: the co-op
// host's map flow (byte 22, the save flags cleared, the line, the banner;
// screen 4 back to the Online menu, screen 6 the hand-off), the co-op
// joiner at the map, versus and the other screens; nothing in the lobby,
// without a role, before the first meeting or after meetings whose steps
// never ran on the play screen; the host's WELCOME every 251 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/coop/coop_state.h"
#include "mods/menus/coop_settings.h"
#include "mods/net/lobby.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/online_flow.h"
#include "mods/net/relaunch.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class OutOfPlay : public OwnPeerTest {
protected:
    // The hand-off writes online_save.bin in the working folder.
    InTempFolder folder_{"online_flow"};

    void SetUp() override {
        OwnPeerTest::SetUp();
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
        n.s_played = meeting != 0 ? 1 : 0;  // its steps on the play screen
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
        uint8_t played = 1;  // the meeting's steps ran on the play screen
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
        {"co-op host after steps off the play screen: nothing", 1, 0, 1, 0, {{4, {}}, {1, {}}, {6, {}}}, 0, 0},
        {"versus joiner after steps off the play screen: nothing", 2, 1, 1, 0, {{4, {}}, {1, {}}}, 0, 0},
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
        n_->s_played = c.played;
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

namespace VAVODO_TEST_FILE {

// The hand-off over loopback, host and joiner in turn on the test's thread:
// the host's waits let the joiner pump.
Peer* s_joiner = nullptr;  // not per player
Peer* s_host = nullptr;    // not per player
std::vector<std::pair<net_state*, std::string>>& heroes_relaunched() {
    static std::vector<std::pair<net_state*, std::string>> v;  // not per player
    return v;
}

class HandOff : public PeerTest {
protected:
    // The hand-off writes online_save.bin in the working folder.
    InTempFolder folder_{"online_flow"};
    Peer host_, joiner_;
    void SetUp() override {
        PeerTest::SetUp();
        heroes_relaunched().clear();
        s_host = &host_;
        s_joiner = &joiner_;
        for (Peer* p : {&host_, &joiner_}) {
            p->n->game.relaunch = [](int) {
                const char* tweaks = net_env_value(net_live().s_relaunch_env, "MK_TWEAKS");
                heroes_relaunched().push_back({&net_live(), tweaks ? tweaks : "?"});
            };
            p->n->game.level_now = [] { return 21u; };  // not a mission of the table: 1
            p->n->s_lobby = 1;
        }
        host_.n->game.screen = [] { return 6u; };
        host_.n->game.p1_key = [] { return "borrik"; };
        host_.n->game.progress_get = [](uint8_t* block) { std::memset(block, 0x5A, kNetSaveBytes); };
        host_.n->game.sleep = [](uint32_t ms) {
            advance(ms);
            s_joiner->pump();
            s_host->use();
        };
    }
    void TearDown() override {
        s_host = s_joiner = nullptr;
        PeerTest::TearDown();
    }
};

TEST_F(HandOff, PlayerOnesHeroReachesTheJoinerSoBothRelaunchesNameIt) {
    host_.use();
    ASSERT_EQ(net_start_host(0, 2), 1);
    net_state& h = *host_.n;
    h.s_settings.b[0] = 0;
    h.s_settings.b[1] = 2;
    h.s_settings.b[4] = 0;  // the lobby's hero of player 1: caldrin
    h.s_settings.b[22] = 1;
    joiner_.use();
    joiner_.n->s_save_ok = 1;  // the whole save held (the chunks are the save's own tests)
    ASSERT_EQ(net_start_join("127.0.0.1", host_.port()), 1);
    for (int i = 0; i < 50 && !joiner_.n->s_welcomed; i++) {
        joiner_.use();
        mk_net_lobby_tick_();  // its HELLO
        advance(301);
        hs_sleep(2, false);
        host_.pump();
        hs_sleep(2, false);
        joiner_.pump();
    }
    ASSERT_EQ(joiner_.n->s_welcomed, 1);
    joiner_.use();
    mk_net_lobby_tick_();  // the joiner knows the start counter

    LogLines log;
    host_.use();
    mk_net_lobby_tick_();  // the heartbeat: byte 22 and the play screen start the hand-off
    EXPECT_TRUE(log.has("[NET] the host's mission: Crowhill, his hero borrik -- the save to every player\n"));
    ASSERT_EQ(heroes_relaunched().size(), 1u);
    EXPECT_EQ(heroes_relaunched()[0].first, host_.n.get());
    EXPECT_EQ(heroes_relaunched()[0].second, "SKIPMAINMENU=1;HERO=borrik;LEVEL=01CROW1");
    EXPECT_EQ(h.s_settings.b[2], 1) << "a level outside the table: mission 1";
    EXPECT_EQ(h.s_settings.b[4], 2) << "player 1's hero in the block";
    EXPECT_EQ(std::string(h.s_p1key), "borrik");
    EXPECT_EQ(h.s_save_ok, 1);
    EXPECT_EQ(h.s_save[4519], 0x5A);
    EXPECT_EQ(h.s_settings.b[9], 1) << "the start counter raised";

    joiner_.use();
    for (int i = 0; i < 20; i++) joiner_.pump();
    EXPECT_EQ(joiner_.n->s_settings.b[4], 2) << "the hand-off's WELCOMEs carried it";
    mk_net_lobby_tick_();
    ASSERT_EQ(heroes_relaunched().size(), 2u);
    EXPECT_EQ(heroes_relaunched()[1].first, joiner_.n.get());
    EXPECT_EQ(heroes_relaunched()[1].second, "SKIPMAINMENU=1;HERO=borrik;LEVEL=01CROW1");
}

TEST_F(HandOff, TheHostsPicksAndSettingsGoIntoTheBlock) {
    host_.use();
    net_state& h = *host_.n;
    h.s_role = 1;
    h.s_settings.b[1] = 4;
    h.s_settings.b[5] = 9;
    h.s_settings.b[6] = 9;
    h.s_settings.b[7] = 9;
    h.game.level_now = [] { return 13u; };
    h.game.p1_key = [] { return "somebody-not-in-the-table-at-all-long-name"; };
    std::snprintf(mk_coop_p2_selected, sizeof(mk_coop_p2_selected), "%s", "pellin");
    std::memcpy(mk_coop_px_selected[0], "vaxarath", 9);
    std::memset(mk_coop_px_selected[1], 'x', 32);  // a full field, not a name of the table
    LogLines log;
    flow_go();
    EXPECT_EQ(h.s_settings.b[2], 13);
    EXPECT_EQ(h.s_settings.b[5], 6);
    EXPECT_EQ(h.s_settings.b[6], 9);
    EXPECT_EQ(h.s_settings.b[7], 9) << "a name outside the table leaves the byte";
    EXPECT_EQ(h.s_settings.b[4], 0) << "a key outside the table leaves player 1's byte";
    EXPECT_EQ(std::string(h.s_p1key).size(), 31u);
    EXPECT_TRUE(log.has("[NET] player 2: Pellin (the host's pick)\n"));
    EXPECT_TRUE(log.has("[NET] player 3: Vaxarath (the host's pick)\n"));
    EXPECT_EQ(count_of(log.text(), "(the host's pick)"), 2u);
    EXPECT_TRUE(std::find(peer_game_log().banners.begin(), peer_game_log().banners.end(),
                          "ONLINE: sending the save to the other players...|") != peer_game_log().banners.end());
    for (int i = 0; i < kCoopSettings; i++) EXPECT_EQ(h.s_settings.b[10 + i], mk_coop_setting(i)) << i;
    EXPECT_EQ(h.s_settings.b[23], 25) << "no overlay item: 100 %";
    std::memset(mk_coop_p2_selected, 0, sizeof(mk_coop_p2_selected));
    std::memset(mk_coop_px_selected, 0, sizeof(mk_coop_px_selected));
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

int s_host_port = 0;  // not per player
plat_udp_addr s_host_addr() { return plat_udp_addr_make(kPeerLoopback, static_cast<uint16_t>(s_host_port)); }

// A host whose joiners are strangers' sockets: they take SAVE chunks and
// answer only when the test makes them.
class HandOffWait : public PeerTest {
protected:
    // The hand-off writes online_save.bin in the working folder.
    InTempFolder folder_{"online_flow"};
    Peer host_;
    Stranger joiners_[3];
    void SetUp() override {
        PeerTest::SetUp();
        net_state& h = host_.use();
        ASSERT_EQ(net_open(0), 1);
        h.s_role = 1;
        h.s_settings.b[1] = 2;
        h.s_settings.b[22] = 1;
        h.game.relaunch = [](int) {};
        h.game.level_now = [] { return 2u; };
        h.game.progress_get = [](uint8_t* block) { std::memset(block, 1, kNetSaveBytes); };
        h.game.sleep = [](uint32_t ms) { advance(ms); };
    }
    void present(int slot) {
        const plat_udp_addr a = plat_udp_addr_make(kPeerLoopback, static_cast<uint16_t>(joiners_[slot - 1].port()));
        std::memcpy(host_.n->s_peer[slot], a.data, sizeof(host_.n->s_peer[slot]));
        host_.n->s_peer_len[slot] = a.len;
        net_present_set(*host_.n, slot, 1);
        host_.n->s_peer_seen[slot] = static_cast<uint32_t>(peer_clock().load());
    }
};

TEST_F(HandOffWait, AJoinerWhoNeverAnswersHoldsItUpTo120Seconds) {
    present(1);
    const uint64_t t0 = peer_clock().load();
    flow_go();
    const uint64_t waited = peer_clock().load() - t0;
    // Passes of 100 ms until 120000 ms, then 1200 ms of WELCOMEs.
    EXPECT_GE(waited, 120000u + 1200u);
    EXPECT_LT(waited, 120000u + 100u + 1200u + 100u);
    EXPECT_EQ(host_.n->s_settings.b[9], 1) << "the game starts without him";
}

TEST_F(HandOffWait, AbsentSlotsAndSlotsPastAPlayerCountOutsideTwoToFourHoldNothingUp) {
    // 200 players count as 2: slots 2 and 3, present without the save, are
    // not waited for; slot 1 is not present.
    host_.n->s_settings.b[1] = 200;
    present(2);
    present(3);
    net_present_set(*host_.n, 1, 0);
    const uint64_t t0 = peer_clock().load();
    flow_go();
    EXPECT_LT(peer_clock().load() - t0, 100u + 1200u + 100u) << "one pass, then the start";
    EXPECT_EQ(host_.n->s_settings.b[8], 0x0D) << "byte 8: the presence bits";
    // The chunks went to the present joiners: five SAVE of the block.
    int saves = 0;
    for (std::vector<uint8_t> d = joiners_[1].receive(); !d.empty(); d = joiners_[1].receive())
        if (d.size() > 5 && d[5] == static_cast<uint8_t>(net_kind::SAVE)) saves++;
    EXPECT_GE(saves, 5);
}

TEST_F(HandOffWait, ItEndsAfterThePassInWhichTheLastFlagArrives) {
    present(1);
    static Stranger* s_joiner = nullptr;  // not per player
    static int s_pumps = 0;               // not per player
    s_joiner = &joiners_[0];
    s_pumps = 0;
    // The joiner's LOBBY with the save-received byte comes during the second pass.
    host_.n->game.sleep = [](uint32_t ms) {
        advance(ms);
        if (++s_pumps == 30) {
            std::vector<uint8_t> d = peer_datagram(static_cast<uint8_t>(net_kind::LOBBY), 1, 16);
            d[12] = 1;
            d[13] = 2;
            d[14] = 1;
            d[15] = 1;
            plat_udp_send(s_joiner->s, d.data(), static_cast<int>(d.size()), s_host_addr());
        }
    };
    s_host_port = host_.port();
    const uint64_t t0 = peer_clock().load();
    flow_go();
    const uint64_t waited = peer_clock().load() - t0;
    EXPECT_GE(waited, 200u + 1200u) << "two passes";
    EXPECT_LT(waited, 300u + 1200u) << "not a third";
    EXPECT_EQ(host_.n->s_lb_saveok[1], 1);
}

}  // namespace VAVODO_TEST_FILE
