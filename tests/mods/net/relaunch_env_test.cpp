// The relaunch's environment list, one table of (settings block, mode,
// role) to the variables the new process gets; the list read back as the
// new process's start-up reads it; the pad-script chain.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mods/menus/coop_settings.h"
#include "mods/net/net_connection.h"
#include "mods/net/relaunch.h"
#include "peer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// "-": the list removes it; "?": the list does not name it.
constexpr const char* kRemoved = "-";
constexpr const char* kUnnamed = "?";

// A row lists only the variables its case is about. A variable left out of the row goes unchecked
// by it, so a missing name here hides a change rather than failing.
struct Expect {
    const char* name;
    const char* value;
};

// One row of the table. The last two members have defaults, so a row can stop after its expected
// variables; only the rows where player 1's key or the save matters spell them out.
struct Case {
    const char* what;
    // Pairs of offset and value, written over a block of zeros. An offset not named is therefore
    // 0, and if one is named twice the later pair wins.
    std::vector<std::pair<int, uint8_t>> bytes;
    // Mode 1 starts a game; the other modes in the table go back to the Online menu or end with
    // the lobby off.
    int mode;
    int role;  // 1 host, 2 joiner
    std::vector<Expect> expect;
    const char* p1key = "caldrin";
    uint8_t save_ok = 0;
};

// The co-op settings' variables, by setting.
std::string coop_env(int i) { return mk_coop_setting_env(i); }

// What must be gone from the environment in every mode but 1. The table test walks this list for
// those rows, so a new variable that belongs to a running game should be added here too, or a
// leftover would go unnoticed.
const char* const kGameOnly[] = {"MK_TWEAKS", "MK_COOP", "MK_VERSUS", "MK_COOP_P2CHAR", "MK_COOP_P3CHAR",
                                 "MK_COOP_P4CHAR", "MK_COOP_PLAYERS", "MK_VS_TDM", "MK_NET_DMGT", "MK_NET_DMGE",
                                 "MK_FPS", "MK_VS_FFA", "MK_VS_FFAPLAYERS", "MK_GUEST", "MK_VS_TROLL", "MK_NET_SAVE"};

// Builds a relaunch list from a row without starting a process. The one peer and the one list
// serve all rows of a test, so make() has to set every field of the state that the expectations
// depend on.
class RelaunchEnv : public PeerTest {
protected:
    Peer peer_;
    net_env_list list_{};

    void make(const Case& c) {
        net_state& n = peer_.use();
        // The peer is shared by the rows, so without this a byte set by one row, such as 26 in the
        // troll battle, would still be set in the next.
        std::memset(n.s_settings.b, 0, sizeof(n.s_settings.b));
        for (const auto& [at, v] : c.bytes) n.s_settings.b[at] = v;
        n.s_role = c.role;
        n.s_me = c.role == 1 ? 0 : 1;
        // Welcomed by default, so the slot passed on is s_me. The test of the joiner never
        // welcomed clears it again and rebuilds the list.
        n.s_welcomed = 1;
        n.s_port = 27123;
        std::snprintf(n.s_host_addr, sizeof(n.s_host_addr), "%s", "192.168.1.20");
        // The top bit is set on purpose to matter: the seed must come out as unsigned 4026531841,
        // where a signed 32-bit print would give -268435455.
        n.s_seed = 0xF0000001u;
        n.s_my_hero = 6;
        std::snprintf(n.s_p1key, sizeof(n.s_p1key), "%s", c.p1key);
        n.s_save_ok = c.save_ok;
        net_relaunch_env(n, c.mode, &list_);
    }
    // Folds the lookup's answers into one string that can be compared. The null test comes first:
    // a removed variable still gives a pointer, with the flag set, while null means the list has
    // no entry of that name.
    std::string value(const char* name) const {
        bool removed = false;
        const char* v = net_env_value(list_, name, &removed);
        if (!v) return kUnnamed;
        return removed ? kRemoved : v;
    }
};

// In these blocks byte 0 is 1 for versus, byte 1 the player count, byte 2 picks the level, bytes 4
// to 7 are the players' heroes, and byte 26 picks teams (1), free for all (2) or the troll battle
// (3). The damage bytes count in steps of four percent: 20 gives 80 and 37 gives 148. In co-op
// hero 4 becomes 4 modulo 3, which is 1, ithvane.
const Case kCases[] = {
    {"versus, player 1's hero 7: halvard and the guest grosk",
     {{0, 1}, {1, 2}, {2, 5}, {4, 7}, {5, 2}},
     1, 1,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=halvard;LEVEL=14THIC2"}, {"MK_GUEST", "grosk"}, {"MK_VS_TROLL", kRemoved},
      {"MK_VERSUS", "1"}, {"MK_COOP", "clone"}, {"MK_COOP_P2CHAR", "borrik"}, {"MK_COOP_P3CHAR", kRemoved},
      {"MK_COOP_P4CHAR", kRemoved}, {"MK_COOP_PLAYERS", "2"}, {"MK_NET_PLAYERS", "2"}, {"MK_VS_TDM", kRemoved},
      {"MK_VS_FFA", kRemoved}, {"MK_VS_FFAPLAYERS", kRemoved}, {"MK_NET", "host:27123"}, {"MK_NET_LOBBY", kRemoved},
      {"MK_NET_NOTE", kRemoved}, {"MK_NET_POSTWAIT", kRemoved}, {"MK_HEROES", "2"}, {"MK_FPS", kRemoved},
      {"MK_NET_SAVE", kRemoved}}},
    {"versus, player 1's hero 2 is his own; hero 3 and more are halvard",
     {{0, 1}, {1, 2}, {4, 2}},
     1, 1,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=borrik;LEVEL=00HALV1"}, {"MK_GUEST", kRemoved}}},
    {"versus, hero 3 plays halvard without a guest",
     {{0, 1}, {1, 2}, {4, 3}},
     1, 1,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=halvard;LEVEL=00HALV1"}, {"MK_GUEST", kRemoved}}},
    {"a troll battle",
     {{0, 1}, {1, 2}, {2, 3}, {4, 1}, {5, 4}, {26, 3}},
     1, 2,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=halvard;LEVEL=04HOLLI1"}, {"MK_GUEST", "troll"}, {"MK_VS_TROLL", "1"},
      {"MK_COOP_P2CHAR", "troll"}, {"MK_NET", "join:192.168.1.20:27123"}, {"MK_NET_ME", "1"}}},
    {"a team battle of four",
     {{0, 1}, {1, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 12}, {26, 1}},
     1, 1,
     {{"MK_VS_TDM", "1"}, {"MK_VS_FFA", kRemoved}, {"MK_VS_FFAPLAYERS", kRemoved}, {"MK_COOP_P2CHAR", "ithvane"},
      {"MK_COOP_P3CHAR", "borrik"}, {"MK_COOP_P4CHAR", "corvath"}, {"MK_COOP_PLAYERS", "4"}, {"MK_NET_PLAYERS", "4"}}},
    {"free for all of four",
     {{0, 1}, {1, 4}, {26, 2}},
     1, 1,
     {{"MK_VS_TDM", kRemoved}, {"MK_VS_FFA", "1"}, {"MK_VS_FFAPLAYERS", kRemoved}, {"MK_COOP_P4CHAR", "caldrin"}}},
    {"free for all of three",
     {{0, 1}, {1, 3}, {6, 15}, {26, 2}},
     1, 1,
     {{"MK_VS_TDM", kRemoved}, {"MK_VS_FFA", "1"}, {"MK_VS_FFAPLAYERS", "3"}, {"MK_COOP_P3CHAR", "borrik"},
      {"MK_COOP_P4CHAR", kRemoved}, {"MK_COOP_PLAYERS", "3"}}},
    {"co-op: player 1's hero modulo 3, no versus",
     {{0, 0}, {1, 2}, {2, 7}, {4, 4}},
     1, 1,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=ithvane;LEVEL=16HARRO1"}, {"MK_VERSUS", kRemoved}, {"MK_GUEST", kRemoved},
      {"MK_NET_SAVE", kRemoved}}},
    {"co-op host after the hand-off: his hero and the save",
     {{0, 0}, {1, 2}, {2, 9}, {4, 0}, {22, 1}},
     1, 1,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=tavrin;LEVEL=17TOP1"}, {"MK_NET_SAVE", "online_save.bin"}},
     "tavrin", 1},
    {"co-op joiner after the hand-off: player 1's hero from byte 4, the save when all of it came",
     {{0, 0}, {1, 2}, {4, 4}, {22, 1}},
     1, 2,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=tavrin;LEVEL=00HALV1"}, {"MK_NET_SAVE", "online_save.bin"}},
     "caldrin", 1},
    {"co-op joiner without the whole save",
     {{0, 0}, {1, 2}, {22, 1}},
     1, 2,
     {{"MK_NET_SAVE", kRemoved}},
     "caldrin", 0},
    {"a versus block with byte 22 set plays as co-op",
     {{0, 1}, {1, 2}, {4, 7}, {22, 1}},
     1, 1,
     {{"MK_TWEAKS", "SKIPMAINMENU=1;HERO=borrik;LEVEL=00HALV1"}, {"MK_GUEST", kRemoved}, {"MK_VERSUS", "1"}},
     "borrik", 0},
    {"damage bytes in percent",
     {{0, 1}, {1, 2}, {23, 20}, {24, 37}},
     1, 1,
     {{"MK_NET_DMGT", "80"}, {"MK_NET_DMGE", "148"}}},
    {"byte 23 of 0 leaves the damage variables as they are",
     {{0, 1}, {1, 2}, {23, 0}, {24, 37}},
     1, 1,
     {{"MK_NET_DMGT", kUnnamed}, {"MK_NET_DMGE", kUnnamed}}},
    {"a player count of 9 counts as 2",
     {{0, 1}, {1, 9}, {26, 2}},
     1, 1,
     {{"MK_NET_PLAYERS", "2"}, {"MK_COOP_PLAYERS", "2"}, {"MK_COOP_P3CHAR", kRemoved}, {"MK_VS_FFA", kRemoved}}},
    {"a player count of 0 counts as 2",
     {{0, 0}, {1, 0}},
     1, 1,
     {{"MK_NET_PLAYERS", "2"}, {"MK_COOP_PLAYERS", "2"}}},
    {"back to the Online menu",
     {{0, 1}, {1, 2}, {22, 1}},
     0, 2,
     {{"MK_NET_LOBBY", "join:192.168.1.20:27123"}, {"MK_NET", kRemoved}, {"MK_NET_NOTE", kRemoved},
      {"MK_HEROES", "2"}, {"MK_SKIPMOVIES", "1"}}},
    {"the host left",
     {{0, 1}, {1, 2}},
     3, 2,
     {{"MK_NET_LOBBY", "off"}, {"MK_NET", kRemoved}, {"MK_NET_NOTE", "ONLINE: the host left the game"},
      {"MK_HEROES", "2"}}},
    {"the extra heroes switched on",
     {{0, 0}, {1, 2}},
     4, 1,
     {{"MK_NET_LOBBY", "off"}, {"MK_NET", kRemoved},
      {"MK_NET_NOTE", "ONLINE: the Extra heroes mod is on (unlocked for testing)"}, {"MK_HEROES", "2"}}},
    {"a joiner the host's running level cannot take back: to the Online menu, connected, told why",
     {{0, 0}, {1, 2}},
     5, 2,
     {{"MK_NET_LOBBY", "join:192.168.1.20:27123"}, {"MK_NET", kRemoved},
      {"MK_NET_NOTE", "ONLINE: the host's level cannot be rejoined -- come back once it is over"},
      {"MK_HEROES", "2"}}},
    {"the host back to the Online menu",
     {{0, 0}, {1, 2}},
     0, 1,
     {{"MK_NET_LOBBY", "host:27123"}, {"MK_NET", kRemoved}}},
};

TEST_F(RelaunchEnv, TheTableOfBlocksModesAndRoles) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        make(c);
        // value() returns a std::string, so this compares the text and not two pointers.
        for (const Expect& e : c.expect) EXPECT_EQ(value(e.name), e.value) << e.name;
        // Every relaunch: the slot, the seed, the hero, the movies skipped.
        EXPECT_EQ(value("MK_NET_ME"), c.role == 1 ? "0" : "1");
        EXPECT_EQ(value("MK_NET_SEED"), "4026531841");
        EXPECT_EQ(value("MK_NET_HERO"), "6");
        EXPECT_EQ(value("MK_SKIPMOVIES"), "1");
        // An ASSERT, unlike the checks above it, ends the whole test, so the rows after a failing
        // one are not run.
        ASSERT_EQ(std::string(list_.items[0].name), "MK_NET_SETTINGS") << "the block first";
        if (c.mode != 1) {
            // Nothing of a game is left, and every co-op setting goes back to the file's.
            for (const char* name : kGameOnly) EXPECT_EQ(value(name), kRemoved) << name;
            for (int i = 0; i < kCoopSettings; i++) EXPECT_EQ(value(coop_env(i).c_str()), kRemoved) << i;
        }
    }
}

// A joiner that was never welcomed (the host's running level refused it)
// has no slot of its own yet: the new process asks for the one it asked for.
TEST_F(RelaunchEnv, AJoinerNeverWelcomedPassesOnTheSlotItAsks) {
    make({"a joiner not welcomed", {{0, 0}, {1, 3}}, 5, 2, {}});
    net_state& n = peer_.use();
    n.s_welcomed = 0;
    n.s_me = 0;
    // Differs from s_me, so the expected "2" can only come from the wanted slot. It stays 2 when
    // the peer is welcomed below, which shows that s_welcomed alone decides between the two.
    n.s_want_slot = 2;
    net_relaunch_env(n, kNetRelaunchLevelRunning, &list_);
    EXPECT_EQ(value("MK_NET_ME"), "2");
    n.s_welcomed = 1;
    n.s_me = 1;
    net_relaunch_env(n, kNetRelaunchLevelRunning, &list_);
    EXPECT_EQ(value("MK_NET_ME"), "1") << "welcomed: the slot the host gave";
}

TEST_F(RelaunchEnv, TheGamesCoopSettingsComeFromTheBlockWithEveryPlayerAPerson) {
    // Byte 3 is 6, binary 110, whose low two bits are 2. Byte 10 gets 1 in the loop below, so a
    // difficulty of "2" cannot have come from there.
    std::vector<std::pair<int, uint8_t>> bytes = {{0, 1}, {1, 2}, {3, 6}};
    // Setting i lives in byte 10 + i and gets the value i + 1, so each setting has a value of its
    // own and a shifted offset shows up.
    for (int i = 0; i < kCoopSettings; i++) bytes.push_back({10 + i, static_cast<uint8_t>(i + 1)});
    make({"co-op settings", bytes, 1, 1, {}});
    EXPECT_EQ(value(coop_env(0).c_str()), "2") << "the difficulty is byte 3's low two bits";
    for (const int i : {1, 2, 5, 6, 7, 8}) EXPECT_EQ(value(coop_env(i).c_str()), std::to_string(i + 1)) << i;
    // Their bytes hold 4, 5, 10 and 11, so the "0" is forced by the list and not copied from the
    // block.
    for (const int i : {3, 4, 9, 10}) EXPECT_EQ(value(coop_env(i).c_str()), "0") << "teleport and bots off: " << i;
    // Each co-op variable is first set from its byte, in order.
    int first = -1;
    // The list can name a variable more than once, and the lookup answers with the later entry:
    // the difficulty is "1" in its first entry here, yet value() gives "2". The search therefore
    // goes through the items themselves.
    for (int k = 0; k < list_.count; k++)
        if (coop_env(0) == list_.items[k].name) {
            first = k;
            break;
        }
    // Stops before first is used as an index; -1 would read in front of the array.
    ASSERT_GE(first, 0);
    for (int i = 0; i < kCoopSettings; i++) {
        EXPECT_EQ(coop_env(i), list_.items[first + i].name);
        EXPECT_EQ(std::to_string(i + 1), list_.items[first + i].value);
    }
}

TEST_F(RelaunchEnv, TheExportedBlockReadsBackAsTheSameSixtyFourBytes) {
    std::vector<std::pair<int, uint8_t>> bytes;
    // 37 is odd, so the 64 values modulo 256 are all different: byte 0 is 11, byte 1 is 48, byte 7
    // is 270 - 256 = 14. Two bytes swapped or one dropped cannot go unseen.
    for (int i = 0; i < 64; i++) bytes.push_back({i, static_cast<uint8_t>(i * 37 + 11)});
    make({"every byte", bytes, 1, 1, {}});
    const std::string hex = value("MK_NET_SETTINGS");
    ASSERT_EQ(hex.size(), 128u);
    for (char ch : hex) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << ch;
    // The reader below captures nothing, so it reaches the list through this static. It is
    // assigned anew on each run because the list belongs to the fixture object.
    static const net_env_list* s_list = nullptr;  // not per player
    s_list = &list_;
    const net_config c = net_config_read(
        [](const char* name) -> const char* {
            bool removed = false;
            const char* v = net_env_value(*s_list, name, &removed);
            // A removed variable reads as null, just as an unset one would in the new process.
            return v && !removed ? v : nullptr;
        },
        nullptr);
    EXPECT_EQ(c.settings_bytes, 64);
    EXPECT_EQ(std::memcmp(c.settings.b, peer_.n->s_settings.b, 64), 0);
    EXPECT_EQ(c.request, net_request_kind::host);
    EXPECT_EQ(c.port, 27123);
    EXPECT_EQ(c.want_slot, 0);
    EXPECT_EQ(c.hero, 6);
}

TEST_F(RelaunchEnv, ThePadScriptChainMovesOnePlace) {
    struct Chain {
        const char* next;
        const char* next2;
        const char* script;
        const char* next_after;
    };
    // An empty first place gives no script, as an unset one does, but the second place still moves
    // up.
    const Chain chains[] = {
        {"b.txt", "c.txt", "b.txt", "c.txt"},
        {"c.txt", nullptr, "c.txt", kRemoved},
        {"", "c.txt", kRemoved, "c.txt"},
        {nullptr, nullptr, kRemoved, kRemoved},
    };
    for (const Chain& ch : chains) {
        SCOPED_TRACE(ch.next ? ch.next : "(unset)");
        mk_setenv("MK_NET_NEXTSCRIPT", ch.next);
        mk_setenv("MK_NET_NEXTSCRIPT2", ch.next2);
        // Comes after both variables are written and before make(), so that the list is built from
        // this row's values.
        mk_env_reset_for_tests();
        make({"chain", {{0, 1}, {1, 2}}, 1, 1, {}});
        EXPECT_EQ(value("VAVODO_PAD_SCRIPT"), ch.script);
        EXPECT_EQ(value("MK_NET_NEXTSCRIPT"), ch.next_after);
    }
    // A path too long to pass on whole is not passed on half.
    const std::string long_path(kNetEnvValueBytes, 'x');
    // As long as kNetEnvValueBytes itself, which leaves no room for the closing zero in a value of
    // that size.
    mk_setenv("MK_NET_NEXTSCRIPT", long_path.c_str());
    mk_setenv("MK_NET_NEXTSCRIPT2", nullptr);
    mk_env_reset_for_tests();
    make({"long", {{0, 1}, {1, 2}}, 1, 1, {}});
    EXPECT_EQ(value("VAVODO_PAD_SCRIPT"), kRemoved);
    // Leaves the environment clear for the tests that run after this one in the same process; the
    // second variable is already unset above.
    mk_setenv("MK_NET_NEXTSCRIPT", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace VAVODO_TEST_FILE
