// The connection's start-up settings: online.ini's lines, the environment's
// order, the start requests and the input delay, as tables on the pure
// reader (nothing is resolved or opened).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mods/net/net_connection.h"

namespace VAVODO_TEST_FILE {

// Hands net_config_read made-up variables and ini text and compares the fields of the net_config
// it returns. Each call of read() replaces the shared map and passes get() as the lookup, so a
// case sees only its own variables. The tests go from the start values through the file and the
// environment to the start requests and the delay, where the sources meet and their order counts.
std::map<std::string, std::string>& vars() {
    static std::map<std::string, std::string> v;  // not per player
    return v;
}
// Unset and empty stay apart: a missing name gives null, a name set to "" gives an empty string,
// and an empty MK_NET_POSTWAIT still switches post_wait on. The pointer leads into the map, so it
// holds only until the next read() replaces the contents.
const char* get(const char* name) {
    auto it = vars().find(name);
    return it == vars().end() ? nullptr : it->second.c_str();
}

// A null ini stands for no file at all.
net_config read(const std::map<std::string, std::string>& env, const char* ini) {
    vars() = env;
    return net_config_read(get, ini);
}

TEST(NetConfig, StartValuesWithoutFileOrVariables) {
    const net_config c = read({}, nullptr);
    EXPECT_STREQ(c.address, "127.0.0.1");
    EXPECT_EQ(c.port, 27960);
    EXPECT_EQ(c.players, 0);
    EXPECT_EQ(c.delay_steps, 3);
    EXPECT_EQ(c.delay_rate, 30);
    EXPECT_EQ(c.request, net_request_kind::none);
    EXPECT_EQ(c.lobby, 0);
}

TEST(NetConfig, OnlineIniLines) {
    struct Row {
        const char* ini;
        int port, players, delay;
        const char* address;
    };
    const std::string long_address(200, 'a');
    // The blanks make the first line over 300 characters long. Its value must still be 5000, and
    // the rest of it must not swallow the players line that follows.
    const std::string long_line = "port=5000" + std::string(300, ' ') + "\nplayers=3\n";
    const std::string address_line = "address=" + long_address + "\n";
    const Row rows[] = {
        {"port = 0\n", 27960, 0, 0, "127.0.0.1"},
        {"players=1\n", 27960, 0, 0, "127.0.0.1"},
        {"players=3\n", 27960, 3, 0, "127.0.0.1"},
        {"#port=5000\n;port=5001\n", 27960, 0, 0, "127.0.0.1"},
        {"  port  =   5002 \r\n", 27960, 0, 0, "127.0.0.1"},  // a key with leading blanks is another key
        {"port  =   5002 \t\r\n", 5002, 0, 0, "127.0.0.1"},
        {"Port=5003\nportx=5004\n", 27960, 0, 0, "127.0.0.1"},
        {"address=  10.0.0.9  \r\ndelay=4\n", 27960, 0, 4, "10.0.0.9"},
        {"address=\n", 27960, 0, 0, "127.0.0.1"},
        {"port=65535\n", 65535, 0, 0, "127.0.0.1"},
        {"port=65536\n", 27960, 0, 0, "127.0.0.1"},
        {"port=70000\n", 27960, 0, 0, "127.0.0.1"},
        {"port=-1\n", 27960, 0, 0, "127.0.0.1"},
        {"port=6000\nport=70000\n", 6000, 0, 0, "127.0.0.1"},
        {"no equals sign\nport=6001", 6001, 0, 0, "127.0.0.1"},
        {long_line.c_str(), 5000, 3, 0, "127.0.0.1"},
    };
    // A value out of range leaves what was there before: port=70000 after port=6000 keeps 6000,
    // and on its own keeps 27960. Ports run from 1 to 65535, and players=1 is refused as too few.
    // A last line without a newline still counts.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ini);
        const net_config c = read({}, r.ini);
        EXPECT_EQ(c.port, r.port);
        EXPECT_EQ(c.players, r.players);
        // This is the number as the file gives it, with 0 for none. The delay in use is
        // delay_steps, which has its own table below.
        EXPECT_EQ(c.delay, r.delay);
        EXPECT_STREQ(c.address, r.address);
    }
    const net_config c = read({}, address_line.c_str());
    // An address that is too long is cut, not refused: 159 of the 200 characters remain.
    EXPECT_EQ(std::string(c.address), long_address.substr(0, 159));
}

TEST(NetConfig, TheEnvironment) {
    // The settings are hex digits taken in pairs: "A1b2C" gives A1 and B2, and the odd C is
    // dropped, so two bytes count and the third stays 0.
    net_config c = read({{"MK_NET_ME", "2"}, {"MK_NET_HERO", "5"}, {"MK_NET_SETTINGS", "A1b2C"}, {"MK_NET_POSTWAIT", ""},
                         {"MK_NET_NOTE", "Back in the lobby"}, {"MK_NET_SAVE", "online_save.bin"},
                         {"MK_NET_PLAYERS", "4"}},
                        "players=3\n");
    EXPECT_EQ(c.want_slot, 2);
    EXPECT_EQ(c.hero, 5);
    EXPECT_EQ(c.settings_bytes, 2);
    EXPECT_EQ(c.settings.b[0], 0xA1);
    EXPECT_EQ(c.settings.b[1], 0xB2);
    EXPECT_EQ(c.settings.b[2], 0);
    EXPECT_EQ(c.post_wait, 1);
    EXPECT_STREQ(c.note, "Back in the lobby");
    EXPECT_STREQ(c.save_file, "online_save.bin");
    EXPECT_EQ(c.players, 4) << "the variable after the file";

    // MK_NET_PORT applies to a request only.
    c = read({{"MK_NET_PORT", "6100"}}, "port=6000\n");
    EXPECT_EQ(c.port, 6000);
    c = read({{"MK_NET_PORT", "6100"}, {"MK_NET", "host"}}, "port=6000\n");
    EXPECT_EQ(c.port, 6100);
    c = read({{"MK_NET_PORT", "70000"}, {"MK_NET", "host"}}, "port=6000\n");
    // A port variable out of range falls back to the file's 6000, not to the start value 27960.
    EXPECT_EQ(c.port, 6000);

    // The lobby's request replaces MK_NET.
    c = read({{"MK_NET", "join:10.1.1.1"}, {"MK_NET_LOBBY", "host:7000"}}, nullptr);
    EXPECT_EQ(c.request, net_request_kind::host);
    EXPECT_EQ(c.port, 7000);
    EXPECT_EQ(c.lobby, 1);
    EXPECT_EQ(c.lobby_page, 1);
    c = read({{"MK_NET", "host"}, {"MK_NET_LOBBY", "off"}}, nullptr);
    // "off" from the lobby displaces MK_NET's "host" as well, and counts as a request of another
    // kind, not as none.
    EXPECT_EQ(c.request, net_request_kind::other);
}

TEST(NetConfig, StartRequests) {
    struct Row {
        const char* request;
        net_request_kind kind;
        const char* address;
        int port;
    };
    const Row rows[] = {
        {"host", net_request_kind::host, "", 6000},
        {"host:5000", net_request_kind::host, "", 5000},
        {"host:65535", net_request_kind::host, "", 65535},
        {"host:65536", net_request_kind::host, "", 6000},
        {"host:70000", net_request_kind::host, "", 6000},
        {"host:-1", net_request_kind::host, "", 6000},
        {"join:192.168.0.7:6001", net_request_kind::join, "192.168.0.7", 6001},
        {"join:myhost", net_request_kind::join, "myhost", 6000},
        {"join:a:b:7000", net_request_kind::join, "a:b", 7000},
        {"join:myhost:70000", net_request_kind::join, "myhost", 6000},
        {"off", net_request_kind::other, "", 6000},
        {"", net_request_kind::none, "", 6000},
    };
    // The file's 6000 shows through wherever a request names no usable port. The split is at the
    // last colon, so "a:b:7000" gives the address "a:b", and "myhost:70000" loses its suffix
    // although that port is refused.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        const net_config c = read({{"MK_NET", r.request}}, "port=6000\n");
        EXPECT_EQ(c.request, r.kind);
        EXPECT_STREQ(c.join_address, r.address);
        EXPECT_EQ(c.port, r.port);
    }
    // The cut to 159 characters comes before the split, so ":5000" is already gone and the port
    // keeps its start value.
    const std::string long_join = "join:" + std::string(200, 'h') + ":5000";
    const net_config c = read({{"MK_NET", long_join}}, nullptr);
    EXPECT_EQ(std::string(c.join_address), std::string(159, 'h')) << "at most 159 characters, then split";
    EXPECT_EQ(c.port, 27960);
}

TEST(NetConfig, TheInputDelay) {
    struct Row {
        const char* delay;  // MK_NET_DELAY (null: unset)
        const char* fps;    // MK_FPS (null: unset)
        const char* ini;
        int steps, rate;
    };
    // Without an explicit delay the expected steps match 90 ms at the frame rate, rounded up: 60
    // gives 5.4, so 6, and 144 gives 12.96, so 13. The cap is 30 steps, which 1000 fps reaches. An
    // explicit delay is capped too and leaves the rate at 0. MK_NET_DELAY outranks the file even
    // when it is 0 or negative, and then the delay is worked out from the rate.
    const Row rows[] = {
        {"0", nullptr, "delay=5\n", 3, 30},
        {nullptr, nullptr, "delay=5\n", 5, 0},
        {nullptr, "60", nullptr, 6, 60},
        {nullptr, "6", nullptr, 6, 60},
        {nullptr, "144", nullptr, 13, 144},
        {nullptr, "u", nullptr, 22, 240},
        {nullptr, "R", nullptr, 22, 240},
        {nullptr, "31", nullptr, 3, 31},
        {nullptr, "30", nullptr, 3, 30},
        {nullptr, "1000", nullptr, 30, 1000},
        {"45", nullptr, nullptr, 30, 0},
        {"30", nullptr, nullptr, 30, 0},
        {"-2", "144", "delay=9\n", 13, 144},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.delay ? r.delay : "-") + " " + (r.fps ? r.fps : "-"));
        std::map<std::string, std::string> env;
        // Only variables that are set enter the map, so a null in the table reaches the reader as
        // unset and not as an empty string.
        if (r.delay) env["MK_NET_DELAY"] = r.delay;
        if (r.fps) env["MK_FPS"] = r.fps;
        const net_config c = read(env, r.ini);
        EXPECT_EQ(c.delay_steps, r.steps);
        EXPECT_EQ(c.delay_rate, r.rate);
    }
}

}  // namespace
