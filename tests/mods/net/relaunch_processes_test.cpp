// Two processes and the real relaunch: the test starts two children of this
// test program (its own file, a command line that runs only the peer body),
// each in a working folder of its own, a host and a joiner in the lobby on
// 127.0.0.1. Once the joiner is Ready the host starts a versus game; both
// relaunch through the real net_relaunch (the environment written, this
// program started again, the old process ended). The new processes bind
// (the host on the same port: the old socket was closed first), meet and
// play 300 lockstep steps of real frames (the game's frame step on a guest
// window of their own) with scripted pads, and write what they played and
// what they were started with. The test compares. In co-op the host's play
// screen hands the save over first, and both new processes hold it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clock_fixture.h"
#include "peer_fixture.h"
#include "mods/net/lobby.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/relaunch.h"
#include "platform/hostsync.h"
#include "platform/process.h"
#include "platform/program_image.h"
#include "platform/system.h"
#include "platform/udp.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr const char* kPeerVariable = "VAVODO_RELAUNCH_PEER";  // the peer's result folder
constexpr const char* kStartVariable = "VAVODO_RELAUNCH_START";  // which start of the peer this is
constexpr int kSteps = 300;
constexpr uint32_t kChildMostMs = 60000;

// What a child writes about its start and its game.
const char* const kRecorded[] = {
    "MK_NET",          "MK_NET_LOBBY",     "MK_NET_ME",        "MK_NET_PLAYERS",    "MK_NET_SEED",
    "MK_NET_HERO",     "MK_NET_SETTINGS",  "MK_NET_NOTE",      "MK_NET_SAVE",       "MK_NET_POSTWAIT",
    "MK_SKIPMOVIES",   "VAVODO_PAD_SCRIPT", "MK_NET_NEXTSCRIPT", "MK_NET_NEXTSCRIPT2", "MK_TWEAKS",
    "MK_COOP",         "MK_VERSUS",        "MK_GUEST",         "MK_VS_TROLL",       "MK_COOP_P2CHAR",
    "MK_COOP_PLAYERS", "MK_HEROES",        "MK_COOP_P2BOT",    "MK_COOP_DIFFICULTY"};
// The game's switches the relaunch writes: the peer's frames play the
// lockstep, not the versus game, so they are taken out once recorded.
const char* const kGameSwitches[] = {"MK_TWEAKS", "MK_COOP", "MK_VERSUS", "MK_GUEST", "MK_VS_TROLL", "MK_COOP_P2CHAR",
                                     "MK_COOP_P3CHAR", "MK_COOP_P4CHAR", "MK_COOP_PLAYERS", "MK_HEROES",
                                     "MK_SKIPMOVIES", "VAVODO_PAD_SCRIPT", "MK_VS_TDM", "MK_VS_FFA",
                                     "MK_VS_FFAPLAYERS", "MK_NET_DMGT", "MK_NET_DMGE"};

std::string env_now(const char* name) {
    char* v = plat_env_get(name);
    std::string s = v ? std::string("=") + v : std::string();
    std::free(v);
    return s;
}

// "NAME=value" or "NAME" (unset), one a line.
std::string start_record(const std::filesystem::path& folder, int sockets) {
    std::ostringstream out;
    for (const char* name : kRecorded) out << name << env_now(name) << "\n";
    out << "folder=" << folder.string() << "\n";
    out << "command=";
    for (const std::string& a : testing::internal::GetArgvs()) out << "[" << a << "]";
    out << "\nsockets=" << sockets << "\n";
    return out.str();
}

std::map<std::string, std::string> read_record(const std::filesystem::path& file) {
    std::map<std::string, std::string> m;
    std::istringstream in(read_all(file));
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            m[line] = "(unset)";
        } else {
            m[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return m;
}

// Socket descriptors this process holds (Linux; -1 where it cannot be seen).
int socket_descriptors() {
#ifdef __linux__
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), link_ec).string();
        if (!link_ec && target.rfind("socket:", 0) == 0) n++;
    }
    return ec ? -1 : n;
#else
    return -1;
#endif
}

// The host's planted progress block.
uint8_t planted_byte(int i) { return static_cast<uint8_t>(i * 13 + 7); }

// The scripted pads: each player's buttons and stick by step.
int scripted_pad(xbox_pad_state* s) {
    const net_state& n = net_live();
    const uint32_t step = n.s_step + static_cast<uint32_t>(n.s_delay);
    *s = xbox_pad_state{};
    s->buttons = static_cast<uint16_t>((step * 7u + static_cast<uint32_t>(n.s_me) * 3u) & 0x00EFu);
    s->analog[XPAD_A] = static_cast<uint8_t>(step + 40u * static_cast<uint32_t>(n.s_me));
    s->lx = static_cast<int16_t>(100 * n.s_me - static_cast<int>(step));
    s->ry = static_cast<int16_t>(step * 3u);
    return 1;
}

constexpr uint32_t kProgressBlock = 0x4AB598;

class RelaunchPeer : public ClockTest {
protected:
    static std::string guest_block() {
        std::string b(kNetSaveBytes, '\0');
        for (int i = 0; i < kNetSaveBytes; i++) b[static_cast<size_t>(i)] = static_cast<char>(rd8(kProgressBlock + i));
        return b;
    }
    std::filesystem::path out_;
    int nth_ = 1;  // this peer's first start or its relaunch

    [[noreturn]] void end(int code, const char* why) {
        write_all(out_ / ("end_" + std::to_string(nth_) + ".txt"), why);
        plat_exit_now(code);
    }
    // The lobby: the joiner gets Ready, the host starts once it is.
    void lobby() {
        net_state& n = net_live();
        const uint64_t from = plat_tick_ms();
        while (plat_tick_ms() - from < 45000) {
            mk_net_step();
            if (n.s_role == 2 && n.s_welcomed && !n.s_my_ready) mk_net_lobby_toggle_ready();
            if (n.s_role == 1 && net_present(n, 1) && n.s_lb_ready[1] && !n.s_settings.b[22]) {
                // Versus relaunches here (back only when it failed); co-op
                // hands over to the game's menus, whose play screen starts
                // the save's hand-off from the heartbeat.
                if (mk_net_lobby_start() != 2) end(5, "the host's start did not relaunch");
                wr32(0x4AD050, 6);
            }
            hs_sleep(5, false);
        }
        end(6, "the lobby never started the game");
    }
    // The game: 300 steps of real frames; then the socket is pumped (no more
    // steps) until the other peer has played its 300 too.
    void game(const std::filesystem::path& other) {
        for (const char* name : kGameSwitches) plat_env_set(name, nullptr);
        mk_env_reset_for_tests();
        wr32(0x4AD050, 6);
        wr32(0x4AD020, 1);
        net_state& n = net_live();
        n.game.local_pad = scripted_pad;
        n.game.banner = [](const char*, const char*) {};
        std::string steps;
        const uint64_t from = plat_tick_ms();
        while (plat_tick_ms() - from < 50000) {
            counter_ += 16667;
            const bool first = !n.s_active;
            GuestCall(0x000E3540).pops(0).result(Result::None).run();
            if (n.s_role == 0) end(7, "the game ended");
            if (first && n.s_active) write_all(out_ / "progress.bin", guest_block());
            if (n.s_cur_ok && steps.size() / (2 * sizeof(net_input_record)) == n.s_step &&
                n.s_step < static_cast<uint32_t>(kSteps)) {
                steps.append(reinterpret_cast<const char*>(n.s_cur), 2 * sizeof(net_input_record));
                if (n.s_step + 1 == static_cast<uint32_t>(kSteps)) {
                    std::ostringstream info;
                    info << "me=" << n.s_me << "\nport=" << plat_udp_local_port(net_sock(n)) << "\nrole=" << n.s_role
                         << "\n";
                    write_all(out_ / "game.txt", info.str());
                    write_all(out_ / "steps.tmp", steps);
                    std::filesystem::rename(out_ / "steps.tmp", out_ / "steps.bin");
                    break;
                }
            }
        }
        if (!std::filesystem::exists(out_ / "steps.bin")) end(8, "300 steps were not played");
        const uint64_t played = plat_tick_ms();
        while (!std::filesystem::exists(other / "steps.bin") && plat_tick_ms() - played < 20000) {
            net_pump();
            hs_sleep(5, false);
        }
        end(0, "done");
    }
};

// The body of a child; does nothing in a test run of its own.
TEST_F(RelaunchPeer, Body) {
    char* folder = plat_env_get(kPeerVariable);
    if (!folder) return;
    out_ = folder;
    std::free(folder);
    const std::string start = env_now(kStartVariable);
    const int nth = start.empty() ? 1 : std::atoi(start.c_str() + 1);
    nth_ = nth;
    if (nth > 2) {
        write_all(out_ / "third_start.txt", "a third start");
        plat_exit_now(4);
    }
    write_all(out_ / ("start_" + std::to_string(nth) + ".txt"),
              start_record(std::filesystem::current_path(), socket_descriptors()));
    plat_env_set(kStartVariable, std::to_string(nth + 1).c_str());
    std::thread([] {
        hs_sleep(kChildMostMs, false);
        plat_exit_now(3);  // every child ends itself after 60 s at most
    }).detach();
    net_relaunch_arm();
    mk_clock_override_for_tests(nullptr);  // the real clock: two processes meet
    net_reset_for_tests();
    mk_env_reset_for_tests();
    net_switches_reset_for_tests();
    // The host's saved game (co-op hands it over); the new processes start
    // without one of their own.
    for (int i = 0; i < kNetSaveBytes; i++)
        wr8(kProgressBlock + static_cast<uint32_t>(i), nth == 1 ? planted_byte(i) : 0);
    mk_net_init();
    if (nth == 1) lobby();
    const std::filesystem::path other = out_.parent_path() / (out_.filename() == "host" ? "joiner" : "host");
    game(other);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The two children, started and awaited (bounded), with what they wrote.
class RelaunchProcesses : public ::testing::Test {
protected:
    TempDir results_{"relaunch_results"}, host_dir_{"relaunch_host"}, joiner_dir_{"relaunch_joiner"};
    std::filesystem::path host_out_ = results_.path() / "host", joiner_out_ = results_.path() / "joiner";
    std::string port_;

    // Starts a host with `block` in the lobby and a joiner, and waits until
    // both relaunched processes ended (each ends itself after 60 s).
    void run(const uint8_t (&block)[64]) {
        char self[4096];
        ASSERT_TRUE(plat_program_path(self, sizeof self));
        std::filesystem::create_directories(host_out_);
        std::filesystem::create_directories(joiner_out_);
        const int port = free_port();
        ASSERT_GT(port, 0);
        port_ = std::to_string(port);
        const std::string line = quoted(self) + " --gtest_filter=RelaunchPeer.Body";
        char settings[129] = {};
        for (int i = 0; i < 64; i++) std::snprintf(settings + 2 * i, 3, "%02X", block[i]);
        struct Variable {
            const char* name;
            std::string host, joiner;
        };
        const Variable variables[] = {
            {kPeerVariable, host_out_.string(), joiner_out_.string()},
            {kStartVariable, "", ""},
            {"MK_NET_BIND", "127.0.0.1", "127.0.0.1"},
            {"MK_NET_ROUTE", "127.0.0.1", "127.0.0.1"},
            {"MK_NET_LOBBY", "host:" + port_, "join:127.0.0.1:" + port_},
            {"MK_NET_SETTINGS", settings, ""},
            {"MK_NET_HERO", "1", "4"},
            {"MK_NET_NEXTSCRIPT", "chain_a.pad", "chain_a.pad"},
            {"MK_NET_NEXTSCRIPT2", "chain_b.pad", ""},
            {"MK_NET", "", ""},
            {"MK_NET_SAVE", "", ""},
        };
        for (int role = 0; role < 2; role++) {
            for (const Variable& v : variables) {
                const std::string& value = role == 0 ? v.host : v.joiner;
                plat_env_set(v.name, value.empty() ? nullptr : value.c_str());
            }
            const std::string folder = (role == 0 ? host_dir_ : joiner_dir_).path().string();
            ASSERT_TRUE(plat_process_start(line.c_str(), folder.c_str())) << line;
        }
        for (const Variable& v : variables) plat_env_set(v.name, nullptr);

        const uint64_t from = plat_tick_ms();
        while (!done() && plat_tick_ms() - from < 150000) hs_sleep(50, false);
        for (const auto* out : {&host_out_, &joiner_out_})
            for (const char* f : {"end_1.txt", "end_2.txt", "third_start.txt"})
                if (std::filesystem::exists(*out / f))
                    std::printf("%s/%s: %s\n", out->string().c_str(), f, read_all(*out / f).c_str());
        ASSERT_TRUE(done()) << "both relaunched processes played their steps";
        EXPECT_EQ(read_all(host_out_ / "end_2.txt"), "done");
        EXPECT_EQ(read_all(joiner_out_ / "end_2.txt"), "done");
        EXPECT_FALSE(std::filesystem::exists(host_out_ / "end_1.txt")) << "the old host never came back from its start";
        EXPECT_FALSE(std::filesystem::exists(joiner_out_ / "end_1.txt"));
        EXPECT_FALSE(std::filesystem::exists(host_out_ / "third_start.txt"));
        EXPECT_FALSE(std::filesystem::exists(joiner_out_ / "third_start.txt"));
    }
    // An end file counts once it holds its word: a child makes the file
    // before it writes it, and a loaded machine can stop it in between.
    bool done() const {
        return !read_all(host_out_ / "end_2.txt").empty() && !read_all(joiner_out_ / "end_2.txt").empty();
    }
    // Both played the same 300 steps, the scripted pads in them.
    void same_steps() const {
        const std::string host_steps = read_all(host_out_ / "steps.bin"), joiner_steps = read_all(joiner_out_ / "steps.bin");
        ASSERT_EQ(host_steps.size(), kSteps * 2 * sizeof(net_input_record));
        EXPECT_TRUE(host_steps == joiner_steps) << "identical step records";
        net_input_record at100[2];
        std::memcpy(at100, host_steps.data() + 100 * sizeof(at100), sizeof(at100));
        EXPECT_EQ(at100[1].present, 1);
        EXPECT_EQ(at100[1].analog[XPAD_A], static_cast<uint8_t>(100 + 40));
    }
    // What each peer's relaunched process was started with, in the same
    // command line and folder, with no socket of the old one.
    void started_again(int role, std::map<std::string, std::string>* second) const {
        const std::filesystem::path& out = role == 0 ? host_out_ : joiner_out_;
        auto first = read_record(out / "start_1.txt");
        *second = read_record(out / "start_2.txt");
        auto game = read_record(out / "game.txt");
        EXPECT_EQ((*second)["command"], first["command"]) << "the unchanged command line";
        EXPECT_EQ((*second)["folder"], first["folder"]) << "the same working folder";
        EXPECT_TRUE(std::filesystem::equivalent((*second)["folder"], (role == 0 ? host_dir_ : joiner_dir_).path()));
#ifdef __linux__
        EXPECT_EQ((*second)["sockets"], "0") << "no socket came with the new process";
#endif
        EXPECT_EQ((*second)["MK_NET"], role == 0 ? "host:" + port_ : "join:127.0.0.1:" + port_);
        EXPECT_EQ((*second)["MK_NET_LOBBY"], "(unset)");
        EXPECT_EQ((*second)["MK_NET_ME"], role == 0 ? "0" : "1");
        EXPECT_EQ(game["me"], role == 0 ? "0" : "1") << "the joiner in its old slot";
        if (role == 0) {
            EXPECT_EQ(game["port"], port_) << "the host on the same port";
        }
        EXPECT_EQ((*second)["MK_NET_SEED"], read_record(host_out_ / "start_2.txt")["MK_NET_SEED"]) << "one seed";
        EXPECT_EQ((*second)["MK_SKIPMOVIES"], "1");
        EXPECT_EQ((*second)["MK_COOP"], "clone");
        EXPECT_EQ((*second)["MK_HEROES"], "2");
        EXPECT_EQ((*second)["MK_COOP_P2BOT"], "0");
        EXPECT_EQ((*second)["VAVODO_PAD_SCRIPT"], "chain_a.pad") << "the chain moved one place";
        EXPECT_EQ((*second)["MK_NET_NEXTSCRIPT"], role == 0 ? "chain_b.pad" : "(unset)");
        EXPECT_EQ((*second)["MK_NET_SETTINGS"].size(), 128u);
        EXPECT_EQ((*second)["MK_NET_SETTINGS"].substr(18, 2), "01") << "the start counter raised";
    }
};

TEST_F(RelaunchProcesses, VersusBothRelaunchIntoOneGameOfThreeHundredSteps) {
    // A versus block: mode 1, two players, arena 5, player 1's hero 1.
    const uint8_t block[64] = {1, 2, 5, 0, 1, 2};
    run(block);
    if (HasFatalFailure()) return;
    same_steps();
    for (int role = 0; role < 2; role++) {
        SCOPED_TRACE(role == 0 ? "host" : "joiner");
        std::map<std::string, std::string> second;
        started_again(role, &second);
        EXPECT_EQ(second["MK_NET_PLAYERS"], "2");
        EXPECT_EQ(second["MK_NET_HERO"], role == 0 ? "1" : "4");
        EXPECT_EQ(second["MK_TWEAKS"], "SKIPMAINMENU=1;HERO=ithvane;LEVEL=14THIC2");
        EXPECT_EQ(second["MK_VERSUS"], "1");
        EXPECT_EQ(second["MK_COOP_P2CHAR"], "tavrin") << "the joiner's hero 4";
        EXPECT_EQ(second["MK_COOP_PLAYERS"], "2");
        EXPECT_EQ(second["MK_NET_SAVE"], "(unset)");
        EXPECT_EQ(second["MK_NET_SETTINGS"].substr(0, 6), "010205") << "the versus block";
    }
}

TEST_F(RelaunchProcesses, CoopTheHostsSaveReachesBothNewProcesses) {
    // A co-op block of two: the host's Start hands over to the game's menus,
    // the play screen starts the hand-off.
    const uint8_t block[64] = {0, 2, 0, 0, 1, 2};
    run(block);
    if (HasFatalFailure()) return;
    same_steps();
    std::string planted(kNetSaveBytes, '\0');
    for (int i = 0; i < kNetSaveBytes; i++) planted[static_cast<size_t>(i)] = static_cast<char>(planted_byte(i));
    for (int role = 0; role < 2; role++) {
        SCOPED_TRACE(role == 0 ? "host" : "joiner");
        std::map<std::string, std::string> second;
        started_again(role, &second);
        EXPECT_EQ(second["MK_NET_SAVE"], "online_save.bin");
        EXPECT_EQ(second["MK_VERSUS"], "(unset)");
        EXPECT_EQ(second["MK_TWEAKS"], "SKIPMAINMENU=1;HERO=caldrin;LEVEL=00HALV1");
        EXPECT_EQ(second["MK_NET_SETTINGS"].substr(44, 2), "01") << "the host's-save flow";
        const std::filesystem::path& out = role == 0 ? host_out_ : joiner_out_;
        EXPECT_TRUE(read_all(out / "progress.bin") == planted) << "the host's block in the game before the first step";
        EXPECT_TRUE(read_all((role == 0 ? host_dir_ : joiner_dir_).path() / "online_save.bin") == planted);
    }
}

}  // namespace VAVODO_TEST_FILE
