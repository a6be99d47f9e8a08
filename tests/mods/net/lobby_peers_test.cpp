// The lobby over loopback, peers in turn on the test's thread and clock: a
// host and two joiners join, change heroes, press Ready and start; the
// heartbeat drops silent players and a silent host; Leave; the status text
// in each state; a player count outside 2 to 4 counts as 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/net/lobby.h"
#include "mods/net/net_plug_ins.h"
#include "lobby_fixture.h"
#include "peer_fixture.h"
#include "platform/system.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plays a host and up to two joiners in one thread by switching which peer's state is current,
// then running that peer's pump and heartbeat. Datagrams pass over loopback, while time moves only
// where a test or a lobby wait advances the shared clock. A case meets the peers, changes settings
// or readiness on one side, runs rounds until the other side has heard, and reads the result from
// both records. Calls act on the current peer, so use() must come before any lobby call or
// settings access. Relaunches are recorded with the record that asked, which lets a case tell who
// would have started the game.
std::vector<LobbyRelaunch>& relaunches() { return lobby_relaunches(); }

class LobbyPeers : public LobbyTest {
protected:
    LobbyPeers() : LobbyTest("lobby_peers") {}
    void SetUp() override {
        LobbyTest::SetUp();
        for (Peer* p : {&host_, &j_[0], &j_[1]}) lobby_peer(*p);
        host_.use();
        // The host gets a free port here and join() copies it, so the host must be set up before a
        // joiner asks for it.
        host_.n->s_port = free_port();
    }
    // One frame of the lobby on `p`: the step's pump, then the heartbeat.
    static void frame(Peer& p) {
        // The lobby calls below take no peer, so the record has to be made current first. It stays
        // current afterwards, which is why the tests call use() again before acting as someone
        // else.
        p.use();
        net_pump();
        mk_net_lobby_tick_();
    }
    // Frames of every peer, the clock 20 ms on per round.
    void rounds(std::initializer_list<Peer*> peers, int count = 10) {
        for (int i = 0; i < count; i++) {
            for (Peer* p : peers) frame(*p);
            hs_sleep(1, false);
            // Ten rounds are 200 ms of test time, far below the 8 seconds of silence at which the
            // heartbeat drops a peer. Longer runs of rounds must keep framing the peers that
            // should stay.
            advance(20);
        }
    }
    void join(Peer& j) {
        j.use();
        std::snprintf(j.n->s_host_addr, sizeof(j.n->s_host_addr), "127.0.0.1");
        j.n->s_port = host_.n->s_port;
        mk_net_lobby_join();
        // State 2 is a joiner still looking for its host, 3 one that was welcomed, 1 a host and 0
        // not connected. A failed assertion here leaves only this helper, so the calling test goes
        // on.
        ASSERT_EQ(mk_net_lobby_state(), 2);
    }
    // The host and `joiners` joiners, all welcomed.
    void meet(int joiners) {
        host_.use();
        mk_net_lobby_host();
        ASSERT_EQ(mk_net_lobby_state(), 1);
        for (int i = 0; i < joiners; i++) {
            join(j_[i]);
            // Stops at the welcome and gives up after 20 rounds, so a lost connection shows as a
            // failed state check instead of a hang.
            for (int r = 0; r < 20 && !j_[i].n->s_welcomed; r++) rounds({&host_, &j_[0], &j_[1]}, 1);
            j_[i].use();
            ASSERT_EQ(mk_net_lobby_state(), 3) << i;
        }
        rounds({&host_, &j_[0], &j_[1]}, 3);
    }
    static std::string status(Peer& p, int size = 400) {
        p.use();
        // One byte more than the size given to the lobby, left at zero, so the text ends even if
        // the whole size is filled.
        std::vector<char> text(static_cast<size_t>(size) + 1, 0);
        mk_net_lobby_status(text.data(), size);
        return text.data();
    }
    static bool banner(const std::string& line) {
        // Banners pile up over a test and the match is on the whole text. A case that needs to
        // know a banner is new clears the list before the call.
        for (const std::string& b : peer_game_log().banners)
            if (b == line) return true;
        return false;
    }
    // Joiner 1 presses Ready and the host hears it.
    void everyone_ready_here() {
        j_[0].use();
        mk_net_lobby_toggle_ready();
        rounds({&host_, &j_[0]}, 15);
        host_.use();
    }
    int relaunches_of(const Peer& p, int mode) const {
        int n = 0;
        // The record's address tells the peers apart, as they all report to the same list.
        for (const LobbyRelaunch& r : relaunches()) n += r.record == p.n.get() && r.mode == mode;
        return n;
    }

    Peer host_;
    Peer j_[2];
};

TEST_F(LobbyPeers, AVersusGameOfThreeIsJoinedReadiedAndStarted) {
    set_switch("MK_NET_4P", "1");
    host_.use();
    ASSERT_EQ(mk_net_lobby_change(0, 1), 1);   // versus
    ASSERT_EQ(mk_net_lobby_change(1, -1), 1);  // three players, free-for-all
    ASSERT_EQ(settings_players(), 3);
    mk_net_lobby_host();
    ASSERT_EQ(mk_net_lobby_state(), 1);
    EXPECT_TRUE(banner("ONLINE: hosting on port " + std::to_string(host_.n->s_port) +
                       "|The others choose Join Game with this PC's address"));

    // Start with only one joiner: not everyone is here.
    join(j_[0]);
    EXPECT_TRUE(banner("ONLINE: joining 127.0.0.1 ...|"));
    rounds({&host_, &j_[0]});
    j_[0].use();
    ASSERT_EQ(mk_net_lobby_state(), 3);
    EXPECT_EQ(j_[0].n->s_my_hero, 1) << "a hero of 0 becomes 1";
    host_.use();
    peer_game_log().banners.clear();
    // A refused start returns 0 and changes nothing: the start counter stays 0 and no relaunch is
    // asked for, as the second refusal below checks. An absent player is reported before one who
    // is not ready.
    EXPECT_EQ(mk_net_lobby_start(), 0);
    EXPECT_TRUE(banner("ONLINE: not everyone is here yet|"));

    join(j_[1]);
    rounds({&host_, &j_[0], &j_[1]});
    j_[1].use();
    ASSERT_EQ(mk_net_lobby_state(), 3);
    EXPECT_EQ(j_[1].n->s_me, 2);

    // A joiner's hero reaches the host at once.
    j_[0].use();
    ASSERT_EQ(mk_net_lobby_change(3, 1), 1);
    EXPECT_EQ(j_[0].n->s_my_hero, 2);
    // The clock has not moved since the change, so the hero must have been sent by the change
    // itself and not by a later heartbeat.
    host_.pump();
    frame(host_);
    EXPECT_EQ(settings_hero(1), 2);

    host_.use();
    peer_game_log().banners.clear();
    EXPECT_EQ(mk_net_lobby_start(), 0);
    EXPECT_TRUE(banner("ONLINE: waiting for everyone to be Ready|"));
    EXPECT_EQ(settings_start(), 0);
    EXPECT_TRUE(relaunches().empty());

    for (Peer* j : {&j_[0], &j_[1]}) {
        j->use();
        mk_net_lobby_toggle_ready();
        EXPECT_EQ(mk_net_lobby_ready(), 1);
    }
    rounds({&host_, &j_[0], &j_[1]}, 3);
    host_.use();
    // One bit per slot: 0x07 is slots 0, 1 and 2. The host never pressed Ready, yet its bit is
    // set.
    EXPECT_EQ(settings_ready(), 0x07);
    EXPECT_EQ(settings_present(), 0x07);

    const uint64_t before = peer_clock().load();
    LogLines log;
    EXPECT_EQ(mk_net_lobby_start(), 1) << "the relaunch seam returned";
    EXPECT_TRUE(log.has("[NET] the host starts the game: Versus, Crowhill, 3 players\n")) << log.text();
    // The start holds for a while before the relaunch. The wait goes through the peer's sleep
    // function, which advances the test clock, so the 1200 ms can be measured without being spent.
    EXPECT_GE(peer_clock().load() - before, 1200u);
    EXPECT_LT(peer_clock().load() - before, 1400u);
    EXPECT_EQ(settings_start(), 1);
    EXPECT_EQ(settings_damage_taken(), 25);
    EXPECT_EQ(settings_enemy_damage(), 25);
    EXPECT_EQ(relaunches_of(host_, 1), 1);

    // Each joiner's heartbeat sees the counter change and asks for the game.
    for (Peer* j : {&j_[0], &j_[1]}) {
        // Five frames rather than one, to show that a changed start counter leads to a single
        // relaunch per joiner. With the host's own that makes three in the list.
        for (int r = 0; r < 5; r++) frame(*j);
        EXPECT_EQ(relaunches_of(*j, 1), 1);
        EXPECT_EQ(j->n->s_settings.b[9], 1);
    }
    EXPECT_EQ(relaunches().size(), 3u);
}

TEST_F(LobbyPeers, TheHostDropsAJoinerSilentFor8001Ms) {
    meet(1);
    // Datagrams still waiting would renew the last-seen time on a later frame and move the limit,
    // so they are taken before that time is read.
    frame(host_);  // the joiner's datagrams so far
    const uint32_t seen = host_.n->s_peer_seen[1];
    // The clock is set from the last-seen time itself: 7999 ms of silence keeps the joiner and
    // 8001 ms drops it. Only the host runs frames here, so nothing new arrives from the joiner.
    peer_clock().store(seen + 7999);
    frame(host_);
    EXPECT_EQ(net_present(*host_.n, 1), 1);
    peer_clock().store(seen + 8001);
    frame(host_);
    EXPECT_EQ(net_present(*host_.n, 1), 0);
    EXPECT_TRUE(banner("ONLINE: player 2 lost|"));
    EXPECT_EQ(settings_present(), 1);
}

TEST_F(LobbyPeers, AJoinerWhoseHostIsSilentFor8001MsIsNotConnected) {
    meet(1);
    frame(j_[0]);  // the host's datagrams so far
    const uint32_t seen = j_[0].n->s_peer_seen[0];
    peer_clock().store(seen + 7999);
    frame(j_[0]);
    EXPECT_EQ(mk_net_lobby_state(), 3);
    peer_clock().store(seen + 8001);
    frame(j_[0]);
    EXPECT_EQ(mk_net_lobby_state(), 0);
    EXPECT_EQ(net_sock(*j_[0].n), kPlatUdpClosed);
    // Losing the host closes the socket but does not leave the lobby, so the player can host or
    // join again from the same screen.
    EXPECT_EQ(j_[0].n->s_lobby, 1);
    EXPECT_TRUE(banner("ONLINE: the host left -- not connected|"));
}

TEST_F(LobbyPeers, LeaveSaysByeAndClearsTheJoinersState) {
    meet(1);
    set_switch("MK_NET_POSTWAIT", "1");
    j_[0].use();
    // These fields are set by hand to stand for a joiner in the middle of receiving a co-op save.
    // Any of them left over would carry the old game's wait or save pieces into the next one.
    j_[0].n->s_post_wait = 1;
    j_[0].n->s_save_ok = 1;
    j_[0].n->s_save_have[3] = 1;
    settings_host_save() = 1;
    mk_net_lobby_toggle_ready();
    LogLines log;
    mk_net_lobby_leave();
    EXPECT_EQ(log.text(), "[NET] left the online game\n");
    EXPECT_EQ(mk_net_lobby_state(), 0);
    EXPECT_EQ(mk_net_lobby_ready(), 0);
    EXPECT_EQ(j_[0].n->s_post_wait, 0);
    EXPECT_EQ(j_[0].n->s_save_ok, 0);
    EXPECT_EQ(j_[0].n->s_save_have[3], 0);
    EXPECT_EQ(settings_host_save(), 0);
    EXPECT_EQ(net_present(*j_[0].n, 0), 0);
    char* postwait = plat_env_get("MK_NET_POSTWAIT");
    EXPECT_EQ(postwait, nullptr);
    // The text returned by plat_env_get belongs to the caller; freeing null, the expected result,
    // does nothing.
    std::free(postwait);
    ASSERT_TRUE(pump_until(host_, [&] { return net_present(*host_.n, 1) == 0; })) << "the host took the BYE";
}

TEST_F(LobbyPeers, TheHeroesCheckStartsAgainUnlessSwitchedOff) {
    // The extra heroes' setting is written beside the program: here, the test's folder.
    char saved[sizeof g_exe_dir];
    std::snprintf(saved, sizeof saved, "%s", g_exe_dir);
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", folder_->path().string().c_str());
    heroes_switch_reset_for_tests();
    // Puts the program folder back on leaving the test by any path, a failed assertion included.
    // It runs before TearDown removes the temporary folder, so the global path never names a
    // deleted one.
    struct Restore {
        const char* saved;
        ~Restore() {
            std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved);
            heroes_switch_reset_for_tests();
        }
    } restore{saved};
    ASSERT_EQ(mk_heroes_on(), 0) << "this process started with the extra heroes off";
    host_.use();
    net_live().s_role = 1;
    set_switch("MK_NET_NOHEROESRESTART", "1");
    mk_net_heroes_check();
    EXPECT_TRUE(relaunches().empty());
    EXPECT_EQ(net_live().s_role, 1);
    set_switch("MK_NET_NOHEROESRESTART", nullptr);
    // The call writes the setting but still answers 0, because this process began without the
    // extra heroes. That is what makes the check below ask for a relaunch.
    ASSERT_EQ(mk_heroes_online_ready(), 0) << "the setting written counts from the next process on";
    LogLines log;
    mk_net_heroes_check();
    EXPECT_TRUE(log.has("[NET] the Online menu: the Extra heroes mod turned on -- the game starts again with it\n"))
        << log.text();
    EXPECT_EQ(relaunches_of(host_, 4), 1);
    // The role is cleared along with the relaunch, whereas the switched-off check above left it at
    // 1.
    EXPECT_EQ(net_live().s_role, 0);
}

TEST_F(LobbyPeers, TheStatusTextInEachState) {
    EXPECT_EQ(status(host_), "Host Game, or set the host's address and Join Game");
    meet(1);
    host_.n->s_my_hero = 2;  // the heartbeat puts it into the block
    rounds({&host_, &j_[0]}, 15);
    join(j_[1]);
    // No frame has run since join(), so the second joiner is still in state 2 and shows the
    // address it is trying.
    EXPECT_EQ(status(j_[1]), "Looking for the host at 127.0.0.1 port " + std::to_string(host_.n->s_port) + " ...");
    const std::string address = "Your address 127.0.0.1:" + std::to_string(host_.n->s_port) + "   ";
    EXPECT_EQ(status(host_), address + "P1 Borrik (you)   P2 Ithvane - not ready   ");
    j_[0].use();
    mk_net_lobby_toggle_ready();
    rounds({&host_, &j_[0]}, 15);
    EXPECT_EQ(status(host_), address + "P1 Borrik (you)   P2 Ithvane - ready   ");
    EXPECT_EQ(status(j_[0]), "P1 Borrik   P2 Ithvane (you) - ready   ");
    // A short buffer: the pieces stop once it is full.
    EXPECT_EQ(status(host_, 12), address.substr(0, 11));
    // The size includes the ending zero: 14 leaves 13 characters, which cuts the text just after
    // the P of the second player.
    EXPECT_EQ(status(j_[0], 14), "P1 Borrik   P");
    // Three players: an absent slot.
    host_.use();
    // Slot 2 is listed because the count now covers it, and shows dashes because the second joiner
    // was never welcomed.
    settings_players() = 3;
    EXPECT_EQ(status(host_), address + "P1 Borrik (you)   P2 Ithvane - ready   P3 --   ");
    // A waiting co-op joiner.
    j_[0].use();
    settings_host_save() = 1;
    EXPECT_EQ(status(j_[0]), "Waiting for player 1 to choose the level and your character...");
    j_[0].n->s_save_ok = 1;
    EXPECT_EQ(status(j_[0]), "The host's save is here -- starting...");
    settings_host_save() = 0;
    j_[0].n->s_post_wait = 1;
    EXPECT_EQ(status(j_[0]), "The host's save is here -- starting...");
}

TEST_F(LobbyPeers, APlayerCountOutsideTwoToFourCountsAsTwo) {
    set_switch("MK_NET_4P", "1");
    // MK_NET_SETTINGS with byte 1 = 9, read as the connection's start-up reads it.
    std::string hex(128, '0');
    // Two digits make a byte, so digit 3 is the low half of byte 1 and turns it into 0x09. The 128
    // digits fill the 64 bytes of the block.
    hex[3] = '9';
    set_switch("MK_NET_SETTINGS", hex.c_str());
    const net_config read = net_config_read(mk_getenv, nullptr);
    ASSERT_EQ(read.settings_bytes, 64);
    host_.use();
    std::memcpy(host_.n->s_settings.b, read.settings.b, 64);
    ASSERT_EQ(settings_players(), 9);
    meet(1);
    host_.use();
    EXPECT_EQ(settings_players(), 9) << "carried unchanged";
    frame(host_);
    // The block keeps the 9 it was given, while the count the lobby works with is 2. Code that
    // loops over players must use the corrected count, not the byte.
    EXPECT_EQ(host_.n->s_np, 2);
    const std::string address = "Your address 127.0.0.1:" + std::to_string(host_.n->s_port) + "   ";
    EXPECT_EQ(status(host_), address + "P1 Caldrin (you)   P2 Ithvane - not ready   ");
    // A WELCOME whose block holds 200.
    host_.use();
    settings_players() = 200;
    rounds({&host_, &j_[0]}, 15);
    EXPECT_EQ(j_[0].n->s_settings.b[1], 200);
    EXPECT_EQ(status(j_[0]), "P1 Caldrin   P2 Ithvane (you) - not ready   ");
    // The Start asks for slot 1 only.
    j_[0].use();
    mk_net_lobby_toggle_ready();
    rounds({&host_, &j_[0]}, 15);
    host_.use();
    LogLines log;
    // With the raw count, the start would be refused for want of players who do not exist. The
    // result 2 stands for the co-op path, where the host goes on to choose a save and no relaunch
    // follows yet.
    EXPECT_EQ(mk_net_lobby_start(), 2) << "co-op";
    EXPECT_TRUE(log.has("[NET] the host chooses the save and the mission (2 players)\n")) << log.text();
    EXPECT_EQ(mk_net_coop_flow(), 1);
    j_[0].use();
    rounds({&host_, &j_[0]}, 15);
    EXPECT_EQ(mk_net_joiner_waiting(), 1);
}

TEST_F(LobbyPeers, ACoopJoinerRelaunchesOnlyOnceTheWholeSaveIsHere) {
    meet(1);
    host_.use();
    everyone_ready_here();
    ASSERT_EQ(mk_net_lobby_start(), 2);
    rounds({&host_, &j_[0]}, 15);
    j_[0].use();
    ASSERT_EQ(mk_net_joiner_waiting(), 1);
    host_.use();
    settings_raise_start();  // as the hand-off does at its end
    rounds({&host_, &j_[0]}, 15);
    EXPECT_EQ(j_[0].n->s_settings.b[9], 1);
    // The joiner has seen the counter change but holds back while s_save_ok is 0. The start is
    // kept, not lost: the next frame after the flag is set acts on it without another signal from
    // the host.
    EXPECT_EQ(relaunches_of(j_[0], 1), 0) << "the save is not here";
    j_[0].n->s_save_ok = 1;
    LogLines log;
    frame(j_[0]);
    EXPECT_TRUE(log.has("[NET] the host started the game\n")) << log.text();
    EXPECT_EQ(relaunches_of(j_[0], 1), 1);
    frame(j_[0]);
    EXPECT_EQ(relaunches_of(j_[0], 1), 1) << "one attempt per start";
}

}  // namespace VAVODO_TEST_FILE
