// The online lobby: the settings block's first use and limits, the rows'
// labels, values and changes, typing and online.ini, the status text, and a
// host with joiners over loopback (join, Ready, Start, the heartbeat's
// timeouts, Leave) on the test clock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mods/menus/coop_settings.h"
#include "mods/net/lobby.h"
#include "mods/net/net_plug_ins.h"
#include "lobby_fixture.h"
#include "peer_fixture.h"
#include "platform/system.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The tests plant fields in the record behind net_live(), call the lobby's row, typing or address
// functions, and check the block's bytes, the returned text or the online.ini of the current
// folder. SetUp binds own_ to the test's thread first, so what a test plants and what the lobby
// reads are one record. Tests that loop over cases reset that record before planting, so no case
// inherits the role or block of the one before. Reading a row is not free of effects: value() can
// write the defaults or apply the limits to the block, so the order of value() calls and block()
// matters.
class Lobby : public LobbyTest {
protected:
    Lobby() : LobbyTest("lobby") {}
    void SetUp() override {
        LobbyTest::SetUp();
        own_.use();
        lobby_peer(own_);
    }
    static std::string value(int row) {
        char text[200];
        mk_net_lobby_value(row, text, sizeof text);
        return text;
    }
    static std::string status(int size = 400) {
        std::vector<char> text(static_cast<size_t>(size) + 1, 0);
        mk_net_lobby_status(text.data(), size);
        return text.data();
    }
    static std::string ini() { return read_all("online.ini"); }
    // The expected file is compared whole, so a change to its heading line, the order of its keys
    // or the last newline fails every test that checks it.
    static std::string ini_of(const char* address, int port) {
        return std::string("# the Online menu's last address and port (2.1)\naddress=") + address +
               "\nport=" + std::to_string(port) + "\n";
    }
    // A block as MK_NET_SETTINGS leaves it: bytes set, the rest zero.
    static void block(std::initializer_list<std::pair<int, uint8_t>> bytes) {
        // Offsets as the tests use them: 0 is the mode (0 co-op, 1 versus), 1 the players, 2 the
        // level, 3 the difficulty, 4 to 7 the heroes of slots 0 to 3, and 26 the match.
        std::memset(net_live().s_settings.b, 0, sizeof(net_live().s_settings.b));
        for (const auto& [at, v] : bytes) net_live().s_settings.b[at] = v;
    }

    Peer own_;
};

// --- the settings block --------------------------------------------------------------

TEST_F(Lobby, TheFirstCallSetsTheDefaultsOnceWhenNoPlayersAreSet) {
    // Reading a row is what triggers the defaults, so this call has to come before the bytes are
    // checked.
    EXPECT_EQ(value(0), "Co-op");
    // This points into the live block and is no copy, so the checks after the clearing below see
    // the new bytes.
    const uint8_t* b = net_live().s_settings.b;
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 1);
    // The difficulty starts from the co-op menu's own setting, so it is compared with that and not
    // with a fixed number.
    EXPECT_EQ(b[3], mk_coop_setting(0));
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(b[4 + slot], slot);
    // Once per process: a block cleared later keeps its zero.
    block({});
    // Called only for its effect: had the defaults been written again, byte 1 would be 2 and byte
    // 2 would be 1.
    value(0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0);
}

// Without MK_NET_4P the player count becomes 2 and the matches 1 and 2 become 0, while match 3
// stays because two players can play it. So 3 players in match 1 end as 2 and 0. With the switch
// on, the bytes pass untouched, even 9 and 7.
TEST_F(Lobby, ABlockFromTheEnvironmentKeepsItsBytesButTheLimitsWithoutFourPlayers) {
    struct Case {
        uint8_t players, match;
        bool four;
        uint8_t players_after, match_after;
    } const cases[] = {
        {4, 2, false, 2, 0}, {3, 1, false, 2, 0}, {2, 3, false, 2, 3}, {9, 0, false, 2, 0},
        {4, 2, true, 4, 2},  {9, 7, true, 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.players) << " " << int(c.match) << " " << c.four);
        net_reset_for_tests();
        set_switch("MK_NET_4P", c.four ? "1" : nullptr);
        // Level 5 differs from the default of 1, so defaults written over a planted block would
        // show. The mark in byte 40 shows that the rest of the block is left alone too.
        block({{0, 1}, {1, c.players}, {2, 5}, {26, c.match}, {40, 0xAB}});
        value(1);
        EXPECT_EQ(settings_players(), c.players_after);
        EXPECT_EQ(settings_match(), c.match_after);
        EXPECT_EQ(settings_level(), 5) << "no defaults over a block";
        EXPECT_EQ(net_live().s_settings.b[40], 0xAB) << "carried";
    }
}

TEST_F(Lobby, TheTablesAreTakenModuloTheirSize) {
    // The level table has 14 rows, so 17 reads row 3.
    EXPECT_STREQ(net_level_row_at(14 + 3).code, "04HOLLI1");
    // A negative index counts from the end: -1 is row 13. A bare % in C++ would leave it at -1,
    // outside the table.
    EXPECT_STREQ(net_level_row_at(-1).code, "21OBSI2");
    EXPECT_STREQ(net_hero_row_at(13 + 10).name, "Berserker");
    // 255 is 19 times 13 plus 8, so the largest byte reads row 8.
    EXPECT_STREQ(net_hero_row_at(255).skin, s_heroes[255 % 13].skin);
    EXPECT_EQ(net_hero_by_skin("borrik", 32), 2);
    // One skin name begins with another ("grak" is row 10, "grakcap" row 11), so a match must
    // cover the whole name and not just its beginning.
    EXPECT_EQ(net_hero_by_skin("grakcap", 32), 11);
    EXPECT_EQ(net_hero_by_skin("grak", 4), 10) << "a full field without a terminator";
    // The width of 4 cuts the text to "grak", which is row 10; the characters past the width must
    // not be read.
    EXPECT_EQ(net_hero_by_skin("grakc", 4), 10);
    EXPECT_EQ(net_hero_by_skin("nobody", 32), -1);
    EXPECT_EQ(net_hero_by_skin("", 32), -1);
    settings_players() = 200;
    // A count out of range reads as two players, so code that loops over the players stays within
    // the slots.
    EXPECT_EQ(settings_player_count(), 2);
    settings_players() = 4;
    EXPECT_EQ(settings_player_count(), 4);
    // The counter skips 0 when it wraps: 255 goes to 1, not to 0.
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {254, 255}, {255, 1}}) {
        settings_start() = static_cast<uint8_t>(from);
        settings_raise_start();
        EXPECT_EQ(settings_start(), to) << from;
    }
}

// --- labels and values ------------------------------------------------------------------

TEST_F(Lobby, LabelsAndValuesOfEveryRowInCoopVersusAndTrollBattle) {
    // Bytes past a table's end are reduced here too: difficulty 6 reads as 2 (Expert) and level 17
    // as 3 (Hollik's Tomb). In co-op the level and hero bytes are set but the rows show fixed
    // texts instead, and a troll battle shows its own hero whatever byte 4 holds.
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, uint8_t>> bytes;
        int role;
        const char* labels[8];
        const char* values[8];
    } const cases[] = {
        {"co-op host",
         {{1, 2}, {2, 6}, {3, 6}, {4, 2}},
         1,
         {"Mode:", "Players:", "Mission:", "Your Hero:", "Difficulty:", "Host Address:", "Port:", ""},
         {"Co-op", "2", "The host's save and mission", "Picked at the character select", "Expert",
          "(you are the host)", "27960", ""}},
        {"versus, not connected",
         {{0, 1}, {1, 2}, {2, 6}, {3, 1}, {4, 7}},
         0,
         {"Mode:", "Match:", "Arena:", "Your Hero:", "Difficulty:", "Host Address:", "Port:", ""},
         {"Versus", "1 vs 1 Deathmatch", "Plains of Harrowmark", "Grosk", "Normal", "127.0.0.1", "27960", ""}},
        {"troll battle joiner",
         {{0, 1}, {1, 2}, {2, 17}, {3, 3}, {26, 3}},
         2,
         {"Mode:", "Match:", "Arena:", "Your Hero:", "Difficulty:", "Host Address:", "Port:", ""},
         {"Versus", "1 vs 1 Troll Battle", "Hollik's Tomb", "Cave Troll", "Impossible", "127.0.0.1", "27960", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net_reset_for_tests();
        block(c.bytes);
        // Role 0 is not connected, 1 the host and 2 a joiner.
        net_live().s_role = c.role;
        for (int row = 0; row < 8; row++) {
            EXPECT_STREQ(mk_net_lobby_label(row), c.labels[row]) << row;
            EXPECT_EQ(value(row), c.values[row]) << row;
        }
    }
    // A joiner's hero is its own; the port row is empty at 0 or less.
    net_reset_for_tests();
    block({{0, 1}, {1, 2}, {4, 7}});
    net_live().s_role = 2;
    // 22 modulo 13 is row 9, while slot 0 in the block holds hero 7 (Grosk), so a value taken from
    // the block would be seen.
    net_live().s_my_hero = 13 + 9;
    EXPECT_EQ(value(3), "Vaxarath");
    net_live().s_port = 0;
    EXPECT_EQ(value(6), "");
    net_live().s_port = -4;
    EXPECT_EQ(value(6), "");
    // With MK_NET_4P the team and free-for-all states still read as a deathmatch.
    set_switch("MK_NET_4P", "1");
    block({{0, 1}, {1, 4}, {26, 2}});
    EXPECT_EQ(value(1), "1 vs 1 Deathmatch");
    // Compared as a std::string so that the characters count and not the pointers. A row outside
    // the menu has an empty label and value.
    EXPECT_EQ(mk_net_lobby_label(-1), std::string());
    EXPECT_EQ(value(99), "");
}

// --- row changes ---------------------------------------------------------------------------

TEST_F(Lobby, RowChangesAndTheirRefusals) {
    struct Case {
        const char* name;
        int role;
        std::initializer_list<std::pair<int, uint8_t>> bytes;
        // The result is 1 for a change made and 0 for one refused, and a refused change must leave
        // the byte as it was.
        int row, delta, result;
        // The byte checked need not belong to the row changed. Flipping the mode clears match 3 to
        // 0, and entering a troll battle moves the arena, since only arenas 3 and 4 allow one:
        // from 6 or 13 it goes to 3, while 3 and 4 stay. Stepping back from difficulty 0xF0, which
        // reads as 0, gives 3.
        int at, expected;  // the byte checked afterwards
    } const cases[] = {
        {"a joiner's mode", 2, {{0, 1}, {1, 2}}, 0, 1, 0, 0, 1},
        {"a joiner's difficulty", 2, {{0, 1}, {1, 2}, {3, 1}}, 4, 1, 0, 3, 1},
        {"a joiner's arena", 2, {{0, 1}, {1, 2}, {2, 6}}, 2, 1, 0, 2, 6},
        {"co-op hero", 0, {{1, 2}, {4, 2}}, 3, 1, 0, 4, 2},
        {"co-op match", 1, {{1, 2}}, 1, 1, 0, 26, 0},
        {"co-op mission", 1, {{1, 2}, {2, 6}}, 2, 1, 0, 2, 6},
        {"row 7", 0, {{1, 2}}, 7, 1, 0, 1, 2},
        {"row -1", 0, {{1, 2}}, -1, 1, 0, 1, 2},
        {"mode flips", 1, {{0, 1}, {1, 2}, {26, 3}}, 0, 1, 1, 26, 0},
        {"mode to versus", 0, {{1, 2}}, 0, -1, 1, 0, 1},
        {"troll battle from arena 6", 1, {{0, 1}, {1, 2}, {2, 6}}, 1, 1, 1, 2, 3},
        {"troll battle keeps arena 3", 1, {{0, 1}, {1, 2}, {2, 3}}, 1, 1, 1, 2, 3},
        {"troll battle keeps arena 4", 1, {{0, 1}, {1, 2}, {2, 4}}, 1, 1, 1, 2, 4},
        {"troll battle from 13 wraps", 1, {{0, 1}, {1, 2}, {2, 13}}, 1, 1, 1, 2, 3},
        {"back to a deathmatch", 1, {{0, 1}, {1, 2}, {2, 4}, {26, 3}}, 1, 1, 1, 26, 0},
        {"arena forward", 1, {{0, 1}, {1, 2}, {2, 13}}, 2, 1, 1, 2, 0},
        {"arena back", 1, {{0, 1}, {1, 2}, {2, 0}}, 2, -1, 1, 2, 13},
        {"troll arena forward", 1, {{0, 1}, {1, 2}, {2, 3}, {26, 3}}, 2, 1, 1, 2, 4},
        {"troll arena forward wraps", 1, {{0, 1}, {1, 2}, {2, 4}, {26, 3}}, 2, 1, 1, 2, 3},
        {"troll arena back", 1, {{0, 1}, {1, 2}, {2, 3}, {26, 3}}, 2, -1, 1, 2, 4},
        {"troll hero", 1, {{0, 1}, {1, 2}, {26, 3}, {4, 5}}, 3, 1, 0, 4, 5},
        {"versus hero", 1, {{0, 1}, {1, 2}, {4, 12}}, 3, 1, 1, 4, 0},
        {"versus hero back", 0, {{0, 1}, {1, 2}, {4, 0}}, 3, -1, 1, 4, 12},
        {"difficulty", 0, {{1, 2}, {3, 3}}, 4, 1, 1, 3, 0},
        {"difficulty back", 0, {{1, 2}, {3, 0xF0}}, 4, -1, 1, 3, 3},
        {"the host's address", 1, {{1, 2}}, 5, 1, 0, 1, 2},
        {"a joiner's port", 2, {{1, 2}}, 6, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net_reset_for_tests();
        block(c.bytes);
        net_live().s_role = c.role;
        EXPECT_EQ(mk_net_lobby_change(c.row, c.delta), c.result);
        EXPECT_EQ(net_live().s_settings.b[c.at], c.expected);
    }
    // The refused changes of rows 5 and 6 in the table must leave no file either.
    EXPECT_FALSE(std::filesystem::exists("online.ini")) << "rows 0 to 4 never write it";
}

TEST_F(Lobby, APortStaysWithinItsRangeAndTheAddressCyclesThroughThePresets) {
    block({{1, 2}});
    net_live().s_port = 1025;
    // 1025 less 5 would be 1020, so the port stops at 1024.
    EXPECT_EQ(mk_net_lobby_change(6, -5), 1);
    EXPECT_EQ(net_live().s_port, 1024);
    EXPECT_EQ(ini(), ini_of("127.0.0.1", 1024));
    net_live().s_port = 65535;
    // A port already at its upper end stays there, yet the change still reports 1, unlike a
    // refused one.
    EXPECT_EQ(mk_net_lobby_change(6, 1), 1);
    EXPECT_EQ(net_live().s_port, 65535);
    for (const char* preset : {"192.168.1.", "192.168.0.", "10.0.0.", "127.0.0.1", "192.168.1."}) {
        EXPECT_EQ(mk_net_lobby_change(5, 1), 1);
        EXPECT_STREQ(net_live().s_host_addr, preset);
        EXPECT_EQ(ini(), ini_of(preset, 65535));
    }
    // Backwards does not go to the preset before: it takes the last character off the address.
    EXPECT_EQ(mk_net_lobby_change(5, -1), 1);
    EXPECT_STREQ(net_live().s_host_addr, "192.168.1");
    EXPECT_FALSE(std::filesystem::exists("online.ini.tmp"));
}

TEST_F(Lobby, FourPlayerStatesCycleAndAHostKeepsItsPresentSlots) {
    set_switch("MK_NET_4P", "1");
    struct Step {
        // Forward, the states as players and match run 2/0, 4/1, 4/2, 3/2 and back to 2/0. The
        // negative steps walk the same ring the other way, so the list ends where it began.
        int delta;
        uint8_t players, match;
    } const forward[] = {{1, 4, 1}, {1, 4, 2}, {1, 3, 2}, {1, 2, 0}, {-1, 3, 2}, {-1, 4, 2}, {-1, 4, 1}, {-1, 2, 0}};
    block({{0, 1}, {1, 2}});
    net_live().s_role = 1;
    for (const Step& s : forward) {
        EXPECT_EQ(mk_net_lobby_change(1, s.delta), 1);
        EXPECT_EQ(settings_players(), s.players);
        EXPECT_EQ(settings_match(), s.match);
        // The record's own player count has to follow the block's byte at each change.
        EXPECT_EQ(net_live().s_np, s.players);
    }
    // Four players with slot 3 present: neither three nor two.
    block({{0, 1}, {1, 4}, {26, 2}});
    // A slot fits only when its number is below the player count, so slot 3 needs four players.
    // Going from 4/2 back to 4/1 keeps all four and is allowed.
    net_present_set(net_live(), 3, 1);
    EXPECT_EQ(mk_net_lobby_change(1, -1), 1) << "four players, match 1";
    EXPECT_EQ(settings_match(), 1);
    block({{0, 1}, {1, 4}, {26, 2}});
    // The next state forward is 3/2, which has slots 0 to 2 only and would drop the player in slot
    // 3.
    EXPECT_EQ(mk_net_lobby_change(1, 1), 0) << "three players";
    EXPECT_EQ(settings_players(), 4);
    block({{0, 1}, {1, 4}, {26, 1}});
    // Before 4/1 comes 2/0, which has no slot 3 either.
    EXPECT_EQ(mk_net_lobby_change(1, -1), 0) << "two players";
    EXPECT_EQ(settings_players(), 4);
    // Slot 2 present: three players may stay.
    net_present_set(net_live(), 3, 0);
    net_present_set(net_live(), 2, 1);
    block({{0, 1}, {1, 4}, {26, 2}});
    EXPECT_EQ(mk_net_lobby_change(1, 1), 1);
    EXPECT_EQ(settings_players(), 3);
    // Two players means slots 0 and 1, so slot 2 now blocks the step that closes the ring.
    EXPECT_EQ(mk_net_lobby_change(1, 1), 0) << "two players";
}

// --- typing and online.ini ----------------------------------------------------------------

TEST_F(Lobby, TypingThePortAndTheAddress) {
    block({{1, 2}});
    net_live().s_port = 6554;
    mk_net_lobby_type_port('7');
    EXPECT_EQ(net_live().s_port, 6554) << "65547 is too large";
    // 8 is the backspace character; it drops the last digit, so 6554 becomes 655.
    mk_net_lobby_type_port(8);
    EXPECT_EQ(net_live().s_port, 655);
    mk_net_lobby_type_port('3');
    mk_net_lobby_type_port('5');
    EXPECT_EQ(net_live().s_port, 65535);
    // 655350 is past 65535 and 'x' is no digit: both leave the port as it is.
    mk_net_lobby_type_port('0');
    mk_net_lobby_type_port('x');
    EXPECT_EQ(net_live().s_port, 65535);
    mk_net_lobby_type_port(8);
    EXPECT_EQ(net_live().s_port, 6553);
    EXPECT_EQ(ini(), ini_of("127.0.0.1", 6553));

    set_switch("MK_NET_TYPELOG", "1");
    net_live().s_host_addr[0] = 0;
    LogLines log;
    // Small letters, digits, dots and hyphens are taken. The capital, the underscore and the space
    // are dropped and not converted.
    for (const char ch : std::string("ab-9.Z_ ")) mk_net_lobby_type(ch);
    EXPECT_STREQ(net_live().s_host_addr, "ab-9.");
    mk_net_lobby_type(8);
    EXPECT_STREQ(net_live().s_host_addr, "ab-9");
    EXPECT_TRUE(log.has("[NETTYPE] address now \"ab-9\"\n")) << log.text();
    EXPECT_EQ(ini(), ini_of("ab-9", 6553));
    LogLines port_log;
    mk_net_lobby_type_port(8);
    EXPECT_TRUE(port_log.has("[NETTYPE] port now 655\n")) << port_log.text();

    // 159 characters take no more; backspace still works.
    const std::string full(159, 'a');
    std::snprintf(net_live().s_host_addr, sizeof(net_live().s_host_addr), "%s", full.c_str());
    mk_net_lobby_type('b');
    EXPECT_EQ(std::string(net_live().s_host_addr), full);
    mk_net_lobby_type(8);
    EXPECT_EQ(std::string(net_live().s_host_addr).size(), 158u);

    // Connected: nothing typed.
    net_live().s_role = 2;
    mk_net_lobby_type('c');
    mk_net_lobby_type_port(8);
    // The length and the port below are the values from before the role changed, so neither the
    // letter nor the backspace had an effect.
    EXPECT_EQ(std::string(net_live().s_host_addr).size(), 158u);
    EXPECT_EQ(net_live().s_port, 655);
}

TEST_F(Lobby, AnUnwritableFolderLeavesNoFile) {
    const std::filesystem::path inner = folder_->path() / "shut";
    std::filesystem::create_directory(inner);
    // online.ini is opened relative to the current folder, so the test has to stand inside the
    // folder it shuts.
    std::filesystem::current_path(inner);
    // Without the owner's write right no file can be created here, though the folder can still be
    // entered and listed.
    std::filesystem::permissions(inner, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    block({{1, 2}});
    net_live().s_port = 2000;
    // The failed save does not undo or refuse the change: the port moves on and the call reports
    // 1.
    EXPECT_EQ(mk_net_lobby_change(6, 1), 1);
    EXPECT_EQ(net_live().s_port, 2001);
    std::filesystem::current_path(folder_->path());
    // The checks above are EXPECTs, which do not leave the test, so the folder gets its rights
    // back even when one fails and can be cleared away later.
    std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
    // No file, and never a temporary one (a root run writes anyway: then the whole file).
    for (const auto& entry : std::filesystem::directory_iterator(inner)) {
        EXPECT_EQ(entry.path().filename(), "online.ini");
        EXPECT_EQ(read_all(entry.path()), ini_of("127.0.0.1", 2001));
    }
}

TEST_F(Lobby, ThisMachinesAddressIsLookedUpAgainAfter10001Ms) {
    // This first look-up also sets the time from which the 10000 ms below are counted.
    EXPECT_STREQ(lb_my_ip(), "127.0.0.1");
    // The planted address differs from the real answer, which tells a kept address from a fresh
    // look-up: at 10000 ms it is still returned, one millisecond later it is replaced.
    std::snprintf(net_live().s_lb_ip, sizeof(net_live().s_lb_ip), "10.1.2.3");  // as an earlier look-up left it
    advance(10000);
    EXPECT_STREQ(lb_my_ip(), "10.1.2.3");
    advance(1);
    EXPECT_STREQ(lb_my_ip(), "127.0.0.1");
    // Empty: looked up at once.
    net_live().s_lb_ip[0] = 0;
    EXPECT_STREQ(lb_my_ip(), "127.0.0.1");
}

}  // namespace VAVODO_TEST_FILE
