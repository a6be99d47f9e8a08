// The lobby's tests: the lobby's switches cleared, the route on loopback, a
// temporary working folder (online.ini is written where the game runs) and
// every relaunch a peer asks for recorded instead of run.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "peer_fixture.h"
#include "support/test_files.h"

namespace vavodo_test {

struct LobbyRelaunch {
    const net_state* record;
    int mode;
};
inline std::vector<LobbyRelaunch>& lobby_relaunches() {
    static std::vector<LobbyRelaunch> asked;  // not per player
    return asked;
}

class LobbyTest : public PeerTest {
protected:
    explicit LobbyTest(const char* folder) : folder_name_(folder) {}
    void SetUp() override {
        PeerTest::SetUp();
        for (const char* name : kLobbyVariables) mk_setenv(name, nullptr);
        mk_setenv("MK_NET_ROUTE", "127.0.0.1");
        mk_env_reset_for_tests();
        lobby_relaunches().clear();
        folder_ = std::make_unique<InTempFolder>(folder_name_);
    }
    void TearDown() override {
        folder_.reset();
        for (const char* name : kLobbyVariables) mk_setenv(name, nullptr);
        PeerTest::TearDown();
    }
    // A peer in the lobby: its relaunches recorded, its waits on the test clock.
    static void lobby_peer(Peer& p) {
        p.n->s_lobby = 1;
        p.n->game.relaunch = [](int mode) { lobby_relaunches().push_back({&net_live(), mode}); };
        p.n->game.sleep = [](uint32_t ms) { advance(ms); };
        p.n->game.screen = [] { return 5u; };
    }
    static void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }

    static constexpr const char* kLobbyVariables[] = {"MK_NET_4P", "MK_NET_TYPELOG", "MK_NET_ROUTE",
                                                      "MK_NET_NOHEROESRESTART"};
    std::string folder_name_;
    std::unique_ptr<InTempFolder> folder_;
};

}  // namespace vavodo_test
