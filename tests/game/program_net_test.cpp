// Two game programs play the planted level online in co-op: a host and a
// joiner, each the build's game program in a folder of its own with the
// planted game, on 127.0.0.1, started with every switch the program's
// relaunch writes for it, their pads scripted into the new game and the
// walk: player 1 walks his hero up on the host's pad, player 2 his own to
// the right on the joiner's. They meet on the play screen, step in lockstep
// and log the frame hash of every step, both characters in it, and the
// heroes' places; the test compares the two logs step by step, and each
// hero walks alike on both. In one run a relay of the test's own on
// 127.0.0.1 loses, doubles, reorders and delays the datagrams both ways; in
// another the joiner's hero is nudged at a step and both programs report
// the desync once, with their dumps. The long runs step on the fast clock;
// co-op and versus of two, from the relaunch's switches and through the
// Online menu, and one run of four programs pace their frames in real time,
// as every player's are, clean, through the relay and on a machine kept
// busy. Each program ends by itself at its time limit; the test waits with
// a bounded deadline and ends both by their ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/game_program.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "mods/net/relaunch.h"
#include "platform/affinity.h"
#include "platform/process.h"
#include "platform/udp.h"
#include "support/lossy_shim.h"
#include "support/processor_slice.h"
#include "support/reserved_udp_port.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;

constexpr uint32_t kLoopback = 0x7F000001u;
// The steps compared in a run, the step the desync run nudges at (its
// frame of play is one more: the meeting plays step 0 in frame 1) and the
// steps that run plays, the report's once seen over 200 steps after it.
// On the fast clock the two step as fast as their frames are drawn: under
// the sanitizers 35 to 300 steps a second as the machine is loaded, after
// 7 to 20 s of start-up. Under Wine a run of 1,000 steps: 2,000 took 15 to
// 23 s a run on 15 loaded processors (some 120 steps a second), and the
// Windows tier runs on two. The run in which the joiner starts again steps
// 2,000 times (200 under Wine).
#ifdef _WIN32
constexpr uint32_t kSteps = 1000, kNudgeStep = 500, kNudgedSteps = 700, kCoopSteps = 200;
constexpr char kLimitSeconds[] = "180";
constexpr int kWaitSteps = 1000;
#else
constexpr uint32_t kSteps = 10000, kNudgeStep = 5000, kNudgedSteps = 5200, kCoopSteps = 2000;
// Each program's own limit, and the test's bound on its wait (steps of 200 ms):
// room for a two-processor machine, where a run of 10,000 steps takes its
// two programs some 450 processor-seconds.
constexpr char kLimitSeconds[] = "720";
constexpr int kWaitSteps = 3600;
#endif
// The step length MK_NET_STEPMS sets, and the fast clock's frame out of a
// step, in ms.
constexpr uint32_t kStepMs = 20;
// A co-op game whose frames come in real time as users play: some 33 ms a
// step at the game's own 30 frames a second. A co-op game through the
// Online menu steps as many times.
constexpr uint32_t kRealTimeCoopSteps = 1500, kLobbyCoopSteps = kRealTimeCoopSteps;

// The new game for a program online, as for one offline: START, a new
// game and its difficulty.
constexpr char kOnlineNewGameScript[] =
    "7000 START\n"
    "7700 A\n"
    "8300 A\n";

uint64_t steady_ms() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A UDP port of 127.0.0.1 that no other process is handed while the test
// runs (0, with a test failure, when none was free).
int free_port() {
    return vavodo_test::test_udp_port();
}

// A relay on 127.0.0.1 between the joiner (who joins its port) and the host:
// every datagram of either way goes through a lossy shim of its own (10 %
// lost, 10 % doubled, reordered within 4, up to 30 ms late). Its thread ends
// when stopped or after `most_ms`.
class LossyRelay {
public:
    LossyRelay(int host_port, uint32_t seed, uint64_t most_ms) : host_(plat_udp_addr_make(kLoopback, static_cast<uint16_t>(host_port))) {
        socket_ = plat_udp_open("127.0.0.1", 0);
        port_ = plat_udp_local_port(socket_);
        for (vavodo_test::LossyShim* shim : {&to_host_, &to_joiner_}) shim->clock = steady_ms;
        to_host_.reset(seed, 10, 10, 4, 30);
        to_joiner_.reset(seed ^ 0x9E3779B9u, 10, 10, 4, 30);
        const uint64_t end = steady_ms() + most_ms;
        thread_ = std::thread([this, end] { run(end); });
    }
    ~LossyRelay() { stop(); }
    int port() const { return port_; }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (socket_ != kPlatUdpClosed) plat_udp_close(socket_);
        socket_ = kPlatUdpClosed;
    }
    // After stop: the shims' counts.
    const vavodo_test::LossyShim& to_host() const { return to_host_; }
    const vavodo_test::LossyShim& to_joiner() const { return to_joiner_; }

private:
    void run(uint64_t end) {
        uint8_t bytes[2048];
        plat_udp_addr from{};
        while (!stop_ && steady_ms() < end) {
            for (int i = 0; i < 64; i++) {
                const int got = plat_udp_recv(socket_, bytes, sizeof bytes, &from);
                if (got < 0) break;
                if (got > static_cast<int>(sizeof bytes)) continue;
                if (plat_udp_addr_same(from, host_)) {
                    if (have_joiner_) to_joiner_.take(socket_, bytes, got, joiner_);
                } else {
                    joiner_ = from;
                    have_joiner_ = true;
                    to_host_.take(socket_, bytes, got, host_);
                }
            }
            to_host_.release();
            to_joiner_.release();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    plat_udp_addr host_, joiner_{};
    bool have_joiner_ = false;
    plat_udp socket_ = kPlatUdpClosed;
    int port_ = -1;
    vavodo_test::LossyShim to_host_, to_joiner_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The rest of the machine busy: a thread that spins, at the programs'
// priority, on each processor of the two programs' shares (those of a busy
// row, below), until stopped or after `most_ms`. Their frames then come late
// and uneven, as on a machine that does other work.
uint64_t processors_for(int index, int count = 2, bool busy = false);
class BusyProcessors {
public:
    explicit BusyProcessors(uint64_t most_ms) {
        const uint64_t shares = processors_for(0, 2, true) | processors_for(1, 2, true);
        const uint64_t end = steady_ms() + most_ms;
        for (uint64_t rest = shares; rest; rest &= rest - 1)
            threads_.emplace_back([this, end, one = rest & (~rest + 1)] {
                plat_set_thread_affinity(one);
                while (!stop_.load(std::memory_order_relaxed) && steady_ms() < end)
                    spins_.fetch_add(1, std::memory_order_relaxed);
            });
    }
    ~BusyProcessors() { stop(); }
    void stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    size_t threads() const { return threads_.size(); }
    uint64_t spins() const { return spins_.load(); }

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> spins_{0};
};

// The relay (when there is one) passed datagrams both ways, losing and
// doubling some; the load (when there is one) ran. Both are stopped.
void expect_the_relay_and_the_load_ran(LossyRelay* relay, BusyProcessors* busy) {
    if (relay) {
        relay->stop();
        for (const vavodo_test::LossyShim* shim : {&relay->to_host(), &relay->to_joiner()}) {
            EXPECT_GT(shim->dropped, 0u);
            EXPECT_GT(shim->doubled, 0u);
        }
    }
    if (busy) {
        busy->stop();
        EXPECT_GT(busy->spins(), 0u) << "the load ran";
    }
}

// How a run's frames are paced: in real time as users play (no clock or
// step switch), in real time with the fixed step length the tests may set,
// or on the fast clock (each frame a step's length, as fast as it is drawn).
enum class Pace { AsUsersPlay, FixedStep, FastClock };

// One of the two programs: its folder and process.
struct NetProgram {
    explicit NetProgram(const char* name) : folder(name) {}
    vavodo_test::TempDir folder;
    GameProcess process;
    std::string log() const { return vavodo_test::read_all(folder.path() / "marrowgate_log.txt"); }
};

// A log up to its last newline: a program ended while it wrote a line
// leaves that line cut short ("[POS] 301.2 3." for "[POS] 301.2 3.500 0.112
// 0.000"), and a cut line's figures are none the program wrote.
std::string whole_lines(const std::string& log) {
    const size_t end = log.rfind('\n');
    return end == std::string::npos ? std::string() : log.substr(0, end + 1);
}

// The frame hash (or with `clock`, the lockstep clock; with `chars`, the
// characters hashed) of every frame of play a log holds, by frame (0: none).
constexpr uint32_t kMostFrames = 100000;
std::vector<uint32_t> frame_hashes(const std::string& log, bool clock = false, bool characters = false) {
    std::vector<uint32_t> hashes(std::max({kSteps, kNudgedSteps, kRealTimeCoopSteps}) + 2, 0);
    std::istringstream lines(whole_lines(log));
    for (std::string line; std::getline(lines, line);) {
        unsigned frame = 0, ms = 0, hash = 0;
        int chars = 0;
        const size_t at = line.find("[SIMHASH] frame ");
        if (at == std::string::npos) continue;
        if (std::sscanf(line.c_str() + at, "[SIMHASH] frame %u game ms %u chars %d hash %X", &frame, &ms, &chars,
                        &hash) != 4)
            continue;
        if (frame >= kMostFrames) continue;
        if (frame >= hashes.size()) hashes.resize(frame + 1, 0);
        hashes[frame] = characters ? static_cast<uint32_t>(chars) : clock ? ms : hash;
    }
    return hashes;
}

// Player 1's hero's place, as the position log gives it every 200 ms of
// level time: "time x y z" by line.
std::vector<std::string> hero_places(const std::string& log) {
    std::vector<std::string> places;
    std::istringstream lines(whole_lines(log));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("[POS] ");
        if (at != std::string::npos) places.push_back(line.substr(at + 6));
    }
    return places;
}

// Character `index`'s place ("x y z" words) on frame `frame`, as the
// character log (MK_SIMHASH_AT) gives it; empty when not logged.
std::string character_place(const std::string& log, unsigned frame, unsigned index) {
    const std::string head = "[SIMCH] " + std::to_string(frame) + " " + std::to_string(index) + " ";
    const std::string lines = whole_lines(log);
    const size_t at = lines.find(head);
    if (at == std::string::npos) return {};
    unsigned address = 0, x = 0, y = 0, z = 0;
    if (std::sscanf(lines.c_str() + at + head.size(), "%X %X %X %X", &address, &x, &y, &z) != 4) return {};
    char place[40];
    std::snprintf(place, sizeof place, "%08X %08X %08X", x, y, z);
    return place;
}

// Both heroes of a co-op game of two moved from their first step to step
// `played`, each stands at the same place on both machines, and they part
// (player 1 walked up, player 2 right). The character list holds the twin
// first.
void expect_each_hero_walked_his_own_way(const std::string& host_log, const std::string& joiner_log,
                                         uint32_t played) {
    for (unsigned index = 0; index < 2; index++) {
        const std::string from = character_place(host_log, 1, index), to = character_place(host_log, played, index);
        EXPECT_FALSE(from.empty()) << "character " << index;
        EXPECT_NE(from, to) << "character " << index << " did not move";
        EXPECT_EQ(to, character_place(joiner_log, played, index)) << "character " << index;
    }
    EXPECT_NE(character_place(host_log, played, 0), character_place(host_log, played, 1));
}

size_t count_of(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

std::string tail_of(const std::string& log) { return log.substr(log.size() > 3000 ? log.size() - 3000 : 0); }

// One case: whether a relay stands between the two, the step at which the
// joiner's hero is nudged, and the host's step at which the joiner's
// program is ended and started again (in a folder of its own, with the same
// switches; that run plays the co-op length).
struct NetCase {
    const char* name;
    bool lossy;
    uint32_t nudge_step;        // 0: none
    uint32_t restart_step = 0;  // 0: none
    Pace pace = Pace::FastClock;
    bool busy = false;          // the rest of the machine busy the while
};
// The time limit of the joiner started again, which its relaunch into the
// Online menu inherits: there it ends by itself.
constexpr char kAgainLimitSeconds[] = "25";

// The switches the relaunch into a co-op game of `players` on level 0
// writes for player `me` + 1, by the program's own relaunch from the block
// the lobby holds then (every hero the same as player 1's, the difficulty
// Normal): the list in order, a removal as an empty value with `removed` set.
struct Switch {
    std::string name, value;
    bool removed;
};
std::vector<Switch> relaunch_switches(int me, int players, int port, const std::string& script, bool versus);
std::vector<Switch> coop_relaunch_switches(int me, int players, int port, const std::string& script) {
    return relaunch_switches(me, players, port, script, false);
}
// The same for a versus deathmatch of two on level 0, both players' hero
// the first of the list.
std::vector<Switch> versus_relaunch_switches(int me, int port, const std::string& script) {
    return relaunch_switches(me, 2, port, script, true);
}
std::vector<Switch> relaunch_switches(int me, int players, int port, const std::string& script, bool versus) {
    const std::unique_ptr<net_state> n = std::make_unique<net_state>();
    n->s_role = me == 0 ? 1 : 2;
    n->s_me = me;
    n->s_welcomed = 1;
    n->s_port = port;
    std::snprintf(n->s_host_addr, sizeof n->s_host_addr, "127.0.0.1");
    n->s_seed = 0x2400;
    n->s_settings.b[0] = versus ? 1 : 0;
    n->s_settings.b[1] = static_cast<uint8_t>(players);  // level 0 (byte 2)
    n->s_settings.b[3] = 1;  // Normal
    static std::string next;  // the pad-script chain's next script
    next = script;
    net_env_list list{};
    net_relaunch_env(*n, kNetRelaunchGame, &list, [](const char* name) -> const char* {
        return std::strcmp(name, "MK_NET_NEXTSCRIPT") ? nullptr : next.c_str();
    });
    std::vector<Switch> out;
    for (int i = 0; i < list.count; i++)
        out.push_back({list.items[i].name, list.items[i].value, list.items[i].remove != 0});
    return out;
}

// The share of this program's processors game program `index` of `count`
// is started on: with two the host the lower half, the joiner the upper
// (both the same when there is one). Each then keeps its first for its
// game thread and its others for its services: on two processors, one each
// rather than both programs' services on the second (a run of 10,000 steps
// 301 s against 152). A busy row's programs and load take, on a machine
// whose game shares run unsliced ("whole_K_of_S"), share K's part of the
// processors only: spinners on all of them would slow every entry running
// beside it, several busy rows at once most of all.
uint64_t processors_for(int index, int count, bool busy) {
    uint64_t mine = 0, system = 0;
    if (!plat_process_affinity(&mine, &system)) return 0;
    int share = 0, shares = 0;
    const char* given = mk_getenv("CTEST_RESOURCE_GROUP_0_PROCESSORS");
    if (busy && given && std::sscanf(given, "id:whole_%d_of_%d", &share, &shares) == 2)
        if (const uint64_t part = vavodo_test::processor_slice(mine, share, shares)) mine = part;
    return vavodo_test::processor_slice(mine, index, count);
}

// The run's switches of every program beside what starts its game: the
// scripted pad's clock, the address, the pace's switches, the frame hash of
// every step.
std::vector<std::pair<std::string, std::string>> run_switches(uint64_t processors, Pace pace) {
    std::vector<std::pair<std::string, std::string>> on = {{"VAVODO_TRAP_NULL", "1"},
            {"VAVODO_PAD_SCRIPT_RAW", "1"},
            {"VAVODO_PAD_GAMETIME", "1"},
            {"MK_SCREENLOG", "1"},
            {"MK_NET_BIND", "127.0.0.1"},
            // One raster worker beside the render thread: two programs'
            // three workers each, spinning between draws, only crowd the
            // machine (on eleven processors 111 steps a second and 504
            // processor-seconds a run against 158 and 388 with one). None
            // on a processor of its own: there its spin after each draw
            // takes the processor from the thread with the next one (two
            // fifths of a run). Each frame's two full-screen quads through
            // the software raster are the step's floor.
            {"VAVODO_RASTER_THREADS", std::popcount(processors) == 1 ? "0" : "1"},
            {"MK_SIMHASH", "1"},
            {"MK_SIMHASH_ALL", "1"},
            {"MK_POSLOG", "200"}};
    if (pace != Pace::AsUsersPlay) on.push_back({"MK_NET_STEPMS", std::to_string(kStepMs)});
    // The fast clock: no frame waits for the host's time.
    if (pace == Pace::FastClock) on.push_back({"MK_FAKE_FRAME_MS", std::to_string(kStepMs)});
    return on;
}

class PlantedGameOnline : public testing::TestWithParam<NetCase> {};

// Whether `log` holds `word` past `from`, where the last look ended
// (the logs grow to megabytes: each look reads only what is new).
bool grew_to(const std::string& log, const std::string& word, size_t& from) {
    const size_t at = log.find(word, from);
    if (at != std::string::npos) return true;
    from = log.size() > word.size() ? log.size() - word.size() : 0;
    return false;
}

TEST_P(PlantedGameOnline, TwoProgramsStepThePlantedLevelWithEqualFrameHashes) {
    const NetCase& c = GetParam();
    const uint32_t steps = c.pace == Pace::AsUsersPlay ? kRealTimeCoopSteps
                           : c.restart_step                 ? kCoopSteps
                           : c.nudge_step                   ? kNudgedSteps
                                                            : kSteps;
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    // Player 2's twin is no player to the game's message handler: his
    // brain takes the messages, through its case table.
    game.plant_brain_cases();
    NetProgram host("vavodo_net_host"), joiner("vavodo_net_joiner"), again("vavodo_net_again");
    const int port = free_port();
    ASSERT_GT(port, 0);
    std::unique_ptr<LossyRelay> relay;
    if (c.lossy) relay = std::make_unique<LossyRelay>(port, 0x2400u, 1000ull * kWaitSteps / 5);
    const int join_port = relay ? relay->port() : port;
    std::unique_ptr<BusyProcessors> busy;
    if (c.busy) {
        busy = std::make_unique<BusyProcessors>(1000ull * kWaitSteps / 5);
        ASSERT_GT(busy->threads(), 0u) << "no processor to keep busy";
    }

    // The relaunch's start of a co-op game of two on level 0: every switch
    // it writes. The new game's pad script (player 1 walks up and player 2
    // right) and a fixed step length.
    const auto start = [&](NetProgram& p, bool nudged) {
        const bool is_host = &p == &host;
        const char* limit = &p == &again ? kAgainLimitSeconds : kLimitSeconds;
        const uint64_t processors = processors_for(is_host ? 0 : 1, 2, c.busy);
        const fs::path script = p.folder.path() / "pad_script.txt";
        vavodo_test::write_all(script, std::string(kOnlineNewGameScript) + (is_host ? kWalkScript : kWalkRightScript));
        std::vector<std::pair<std::string, std::string>> env;
        const int to = is_host ? port : join_port;
        for (const Switch& s : coop_relaunch_switches(is_host ? 0 : 1, 2, to, script.string()))
            if (!s.removed) env.push_back({s.name, s.value});
        // Every character's place on every step compared.
        env.push_back({"MK_SIMHASH_AT", "1," + std::to_string(steps)});
        const std::vector<std::pair<std::string, std::string>> more = run_switches(processors, c.pace);
        env.insert(env.end(), more.begin(), more.end());
        if (nudged) env.push_back({"MK_NUDGE_AT", std::to_string(c.nudge_step + 1) + ",0.5"});
        p.process = start_game_program(game, p.folder.path(), env, limit, nullptr, processors);
        return !p.process.empty();
    };
    ASSERT_TRUE(start(host, false)) << "no game program, or it did not start";
    const bool joined = start(joiner, c.nudge_step != 0);
    if (!joined) host.process.end();
    ASSERT_TRUE(joined);

    // Until both logged the last step's hash, either ended, or the bound.
    const std::string last = "[SIMHASH] frame " + std::to_string(steps) + " ";
    std::string host_log, joiner_log;
    const std::string first = "[SIMHASH] frame 1 ";
    // With a restart: the host's step at which the joiner's program ends,
    // and the end of the program started again (its relaunch's time limit).
    const std::string restart_at = "[SIMHASH] frame " + std::to_string(c.restart_step) + " ";
    uint64_t stepping_from = 0, stepping_to = 0;
    size_t host_from = 0, host_first_from = 0, joiner_from = 0, restart_from = 0, again_from = 0;
    bool restarted = false;
    for (int step = 0; step < kWaitSteps; step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        host_log = host.log();
        if (!restarted) joiner_log = joiner.log();
        if (!stepping_from && grew_to(host_log, first, host_first_from)) stepping_from = steady_ms();
        if (c.restart_step && !restarted && grew_to(host_log, restart_at, restart_from)) {
            joiner.process.end();
            joiner_log = joiner.log();
            restarted = true;
            if (!start(again, false)) break;
        }
        const bool joiner_done = c.restart_step ? restarted && grew_to(again.log(), kTimeLimitReport, again_from)
                                                : grew_to(joiner_log, last, joiner_from);
        const bool done = grew_to(host_log, last, host_from) && joiner_done;
        if (done || host.process.wait(0) || (!restarted && joiner.process.wait(0))) break;
    }
    stepping_to = steady_ms();
    const uint64_t took = stepping_from ? stepping_to - stepping_from : 0;
    host.process.end();
    joiner.process.end();
    again.process.end();
    expect_the_relay_and_the_load_ran(relay.get(), busy.get());
    host_log = host.log();
    joiner_log = joiner.log();
    if (const char* keep = mk_getenv("VAVODO_GAME_RUN_LOG")) {
        vavodo_test::write_all(std::string(keep) + ".host", host_log);
        vavodo_test::write_all(std::string(keep) + ".joiner", joiner_log);
    }

    // They meet once, on the play screen, and step.
    for (const std::string* log : {&host_log, &joiner_log}) {
        const char* who = log == &host_log ? "the host" : "the joiner";
        EXPECT_EQ(count_of(*log, "[NET] meeting 1: all 2 here after"), 1u) << who << ":\n" << tail_of(*log);
        EXPECT_EQ(count_of(*log, "[NET] meeting 2:"), 0u) << who;
        EXPECT_EQ(log->find("starting the game again"), std::string::npos) << who;
        const std::string faults = program_faults(game, *log);
        EXPECT_TRUE(faults.empty()) << who << ":\n" << faults;
    }

    if (c.restart_step) {
        // Started again, the joiner is told once that the running level
        // cannot be rejoined and goes to the Online menu, connected, to come
        // back once the level is over; the host says it once, announces
        // nobody as joined or back, and plays the level on to its end.
        const std::string again_log = vavodo_test::read_all(again.folder.path() / "marrowgate_log_prev.txt");
        const std::string lobby_log = again.log();
        EXPECT_EQ(count_of(again_log, "[NET] the host's level is running: it cannot be rejoined -- to the Online menu, "
                                      "to come back once it is over\n"),
                  1u)
            << tail_of(again_log);
        EXPECT_EQ(count_of(again_log, "[NET] starting the game again: back to the Online menu\n"), 1u);
        EXPECT_EQ(count_of(again_log, "[NET] meeting 1: all 2 here"), 0u);
        EXPECT_EQ(count_of(lobby_log, " -- the lobby\n"), 1u) << tail_of(lobby_log);
        EXPECT_EQ(count_of(host_log, "[NET] player 2 started again: the running level cannot be rejoined -- he can "
                                     "come back once it is over\n"),
                  1u)
            << tail_of(host_log);
        EXPECT_EQ(count_of(host_log, "the running level cannot be joined"), 0u) << "his relaunch asks for his slot";
        const size_t met = host_log.find("[NET] meeting 1: all 2 here");
        ASSERT_NE(met, std::string::npos);
        for (const char* word : {"[NET] player 2 joined", "[NET] player 2 back"})
            EXPECT_EQ(host_log.find(word, met), std::string::npos) << word;
        for (const std::string* log : {&again_log, &lobby_log}) {
            const std::string faults = program_faults(game, *log);
            EXPECT_TRUE(faults.empty()) << faults;
        }
        const std::vector<uint32_t> mine = frame_hashes(host_log), theirs = frame_hashes(joiner_log);
        uint32_t hashed = 0, together = 0, first_apart = 0;
        for (uint32_t frame = 1; frame <= steps && mine[frame]; frame++) hashed = frame;
        for (uint32_t frame = 1; frame <= steps && mine[frame] && theirs[frame]; frame++) {
            together = frame;
            if (!first_apart && mine[frame] != theirs[frame]) first_apart = frame;
        }
        printf("[RUN] %s: %u steps, %u of them with the joiner, in %llu ms\n", c.name, hashed, together,
               static_cast<unsigned long long>(took));
        EXPECT_EQ(hashed, steps) << "the host plays the level to its end";
        // Ended, the joiner had hashed at least the frame the input delay
        // (3 steps) and one before the host's: the host's hash of frame f
        // follows his step f - 1 (the meeting plays step 0 in frame 1),
        // which waited for the joiner's record of that step, sent as the
        // joiner began step f - 4, with frame f - 4 hashed.
        EXPECT_GE(together + 4, c.restart_step);
        EXPECT_EQ(first_apart, 0u);
        return;
    }

    // The frame hash of every step, equal on both up to the nudge.
    const std::vector<uint32_t> mine = frame_hashes(host_log), theirs = frame_hashes(joiner_log);
    uint32_t played = 0, first_apart = 0;
    for (uint32_t frame = 1; frame <= steps; frame++) {
        if (mine[frame] == 0 || theirs[frame] == 0) break;
        played = frame;
        if (first_apart == 0 && mine[frame] != theirs[frame]) first_apart = frame;
    }
    printf("[RUN] %s: %u steps in %llu ms of stepping (%.1f a second)\n", c.name, played,
           static_cast<unsigned long long>(took), took ? played * 1000.0 / static_cast<double>(took) : 0.0);
    EXPECT_EQ(played, steps) << "steps hashed on both\nhost:\n" << tail_of(host_log) << "\njoiner:\n"
                              << tail_of(joiner_log);
    // The lockstep clock moves a step's length every step: the world is not
    // held still (a controller lost in play pauses it). On the fast clock
    // every step is the fixed length; as users play each is player 1's
    // frame, 1 to 100 ms, the same on both.
    const std::vector<uint32_t> host_clock = frame_hashes(host_log, true), joiner_clock = frame_hashes(joiner_log, true);
    if (c.pace == Pace::FastClock) {
        for (const std::vector<uint32_t>* clock : {&host_clock, &joiner_clock}) {
            EXPECT_EQ((*clock)[1], kStepMs) << (clock == &host_clock ? "the host" : "the joiner");
            EXPECT_EQ((*clock)[played], played * kStepMs) << (clock == &host_clock ? "the host" : "the joiner");
        }
    } else {
        uint32_t odd_steps = 0;
        for (uint32_t frame = 2; frame <= played; frame++) {
            const uint32_t step = host_clock[frame] - host_clock[frame - 1];
            odd_steps += step < 1 || step > 100 || host_clock[frame] != joiner_clock[frame];
        }
        EXPECT_EQ(odd_steps, 0u) << "steps not of a frame's length, or of another on each";
    }
    // The hero walks on the stick script, from his spawn to where it let go.
    const std::vector<std::string> host_places = hero_places(host_log), joiner_places = hero_places(joiner_log);
    for (const std::vector<std::string>* places : {&host_places, &joiner_places}) {
        const char* who = places == &host_places ? "the host" : "the joiner";
        ASSERT_GE(places->size(), 2u) << who;
        const auto place = [&](size_t i) { return (*places)[i].substr((*places)[i].find(' ')); };
        EXPECT_NE(place(0), place(places->size() - 1)) << who << ": the hero did not move";
    }
    // Where he stopped is the same on both (the log's times are each
    // machine's own level clock, which the loading frames before the
    // meeting set apart, so only the place is compared).
    if (c.nudge_step == 0) {
        const auto place = [](const std::string& line) { return line.substr(line.find(' ')); };
        EXPECT_EQ(place(host_places.back()), place(joiner_places.back()));
    }
    // Both players' characters in every step's hash; each hero walked his
    // own way, and stands at the same place on both machines.
    for (const std::string* log : {&host_log, &joiner_log}) {
        const std::vector<uint32_t> chars = frame_hashes(*log, false, true);
        uint32_t fewer = 0;
        for (uint32_t frame = 1; frame <= played; frame++) fewer += chars[frame] < 2;
        EXPECT_EQ(fewer, 0u) << (log == &host_log ? "the host" : "the joiner") << ": steps that hashed one player";
    }
    if (c.nudge_step == 0) expect_each_hero_walked_his_own_way(host_log, joiner_log, played);
    if (c.nudge_step == 0) {
        EXPECT_EQ(first_apart, 0u) << "the frames parted at frame " << first_apart;
        EXPECT_EQ(host_log.find("[NET] desync"), std::string::npos);
        EXPECT_EQ(joiner_log.find("[NET] desync"), std::string::npos);
        return;
    }

    // The nudge parts the worlds at its step; each program reports it once,
    // at a step it has hashed itself, with its dump in online_desync.txt.
    EXPECT_NE(joiner_log.find("[TEST] nudge at frame " + std::to_string(c.nudge_step + 1) + ": player 1's character"),
              std::string::npos);
    EXPECT_EQ(first_apart, c.nudge_step + 1);
    for (NetProgram* p : {&host, &joiner}) {
        const std::string& log = p == &host ? host_log : joiner_log;
        const char* who = p == &host ? "the host" : "the joiner";
        ASSERT_EQ(count_of(log, "[NET] desync: "), 1u) << who << ":\n" << tail_of(log);
        const size_t at = log.find("[NET] desync: ");
        int player = 0, me = 0;
        unsigned step = 0, meeting = 0, here = 0, there = 0;
        ASSERT_EQ(std::sscanf(log.c_str() + at,
                              "[NET] desync: player %d's world and this one's parted by step %u of meeting %u (%X "
                              "here, %X there) -- I am player %d",
                              &player, &step, &meeting, &here, &there, &me),
                  6)
            << log.substr(at, 200);
        EXPECT_EQ(player, p == &host ? 2 : 1) << who;
        EXPECT_EQ(me, p == &host ? 1 : 2) << who;
        EXPECT_EQ(meeting, 1u);
        // The nudged step itself, whichever machine was ahead when its hash came.
        EXPECT_EQ(step, c.nudge_step) << who;
        const std::vector<uint32_t>& own = p == &host ? mine : theirs;
        EXPECT_EQ(here, own[step + 1]) << who;
        const std::string report = vavodo_test::read_all(p->folder.path() / "online_desync.txt");
        EXPECT_EQ(report.rfind("[NET] desync: ", 0), 0u) << who << ": " << report.substr(0, 200);
        // The character ring and, in co-op, the co-op state of its steps.
        EXPECT_NE(report.find("[NETREC] "), std::string::npos) << who;
        EXPECT_NE(report.find("[NETCOOP] "), std::string::npos) << who;
    }
}

const NetCase kNetCases[] = {
    {"CoopOfTwoEachHisOwnHero", false, 0},
    {"CoopOfTwoUnderLossDuplicationReorderingAndDelay", true, 0},
    {"CoopOfTwoAHeroNudgedAtAStep", false, kNudgeStep},
    {"CoopOfTwoTheJoinerStartedAgainMidLevel", false, 0, kCoopSteps / 2},
    {"CoopOfTwoAsUsersPlay", false, 0, 0, Pace::AsUsersPlay},
    {"CoopOfTwoAsUsersPlayThroughTheLossyRelay", true, 0, 0, Pace::AsUsersPlay},
    {"CoopOfTwoAsUsersPlayLossyOnABusyMachine", true, 0, 0, Pace::AsUsersPlay, true},
};
INSTANTIATE_TEST_SUITE_P(Runs, PlantedGameOnline, testing::ValuesIn(kNetCases),
                         [](const testing::TestParamInfo<NetCase>& i) { return std::string(i.param.name); });

// Four programs play co-op: the host and three joiners, each started with
// the switches the relaunch writes for him, each walking his own hero his
// own way from his own pad; once with frames paced in real time as users
// play, once on the fast clock with loss, a relay of its own between each
// joiner and the host. Four programs crowd a two-processor machine: 1,000
// steps, on the Linux tier.
constexpr uint32_t kFourSteps = 1000;
constexpr int kFour = 4;

struct FourCase {
    const char* name;
    bool lossy;
    Pace pace;
};
class PlantedGameOnlineFour : public testing::TestWithParam<FourCase> {};

TEST_P(PlantedGameOnlineFour, FourProgramsPlayCoopEachHisOwnHeroWithEqualFrameHashes) {
#ifdef _WIN32
    GTEST_SKIP() << "four game programs: the Linux tier";
#endif
    const FourCase& c = GetParam();
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    game.plant_brain_cases();
    const char* const names[kFour] = {"vavodo_net_host", "vavodo_net_joiner2", "vavodo_net_joiner3",
                                      "vavodo_net_joiner4"};
    const char* const walks[kFour] = {kWalkScript, kWalkRightScript, kWalkLeftScript, kWalkUpLeftScript};
    std::vector<std::unique_ptr<NetProgram>> programs;
    for (const char* name : names) programs.push_back(std::make_unique<NetProgram>(name));
    const int port = free_port();
    ASSERT_GT(port, 0);
    std::vector<std::unique_ptr<LossyRelay>> relays;
    if (c.lossy)
        for (int k = 1; k < kFour; k++)
            relays.push_back(
                std::make_unique<LossyRelay>(port, 0x2400u + static_cast<uint32_t>(k), 1000ull * kWaitSteps / 5));
    for (int k = 0; k < kFour; k++) {
        NetProgram& p = *programs[k];
        const uint64_t processors = processors_for(k, kFour);
        const fs::path script = p.folder.path() / "pad_script.txt";
        vavodo_test::write_all(script, std::string(kOnlineNewGameScript) + walks[k]);
        const int to = k == 0 || relays.empty() ? port : relays[k - 1]->port();
        std::vector<std::pair<std::string, std::string>> env;
        for (const Switch& s : coop_relaunch_switches(k, kFour, to, script.string()))
            if (!s.removed) env.push_back({s.name, s.value});
        env.push_back({"MK_SIMHASH_AT", "1," + std::to_string(kFourSteps)});
        const std::vector<std::pair<std::string, std::string>> more = run_switches(processors, c.pace);
        env.insert(env.end(), more.begin(), more.end());
        p.process = start_game_program(game, p.folder.path(), env, kLimitSeconds, nullptr, processors);
        ASSERT_FALSE(p.process.empty()) << "no game program, or it did not start";
    }

    // Until every program logged the last step's hash, one ended, or the bound.
    const std::string last = "[SIMHASH] frame " + std::to_string(kFourSteps) + " ";
    std::vector<size_t> from(kFour, 0);
    const uint64_t began = steady_ms();
    for (int step = 0; step < kWaitSteps; step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bool done = true, ended = false;
        for (int k = 0; k < kFour; k++) {
            done = grew_to(programs[k]->log(), last, from[k]) && done;
            ended = ended || programs[k]->process.wait(0);
        }
        if (done || ended) break;
    }
    const uint64_t took = steady_ms() - began;
    for (auto& p : programs) p->process.end();
    for (auto& r : relays) r->stop();
    std::vector<std::string> logs;
    for (auto& p : programs) logs.push_back(p->log());
    if (const char* keep = mk_getenv("VAVODO_GAME_RUN_LOG"))
        for (int k = 0; k < kFour; k++)
            vavodo_test::write_all(std::string(keep) + "." + std::to_string(k + 1), logs[k]);

    std::vector<std::vector<uint32_t>> hashes, chars;
    for (int k = 0; k < kFour; k++) {
        SCOPED_TRACE(testing::Message() << "player " << k + 1);
        EXPECT_EQ(count_of(logs[k], "[NET] meeting 1: all 4 here after"), 1u) << tail_of(logs[k]);
        EXPECT_EQ(count_of(logs[k], "[NET] meeting 2:"), 0u);
        EXPECT_EQ(logs[k].find("starting the game again"), std::string::npos);
        EXPECT_EQ(logs[k].find("[NET] desync"), std::string::npos);
        const std::string faults = program_faults(game, logs[k]);
        EXPECT_TRUE(faults.empty()) << faults;
        hashes.push_back(frame_hashes(logs[k]));
        chars.push_back(frame_hashes(logs[k], false, true));
    }
    uint32_t played = 0, first_apart = 0, fewer = 0;
    for (uint32_t frame = 1; frame <= kFourSteps; frame++) {
        bool all = true;
        for (int k = 0; k < kFour; k++) all = all && hashes[k][frame] != 0;
        if (!all) break;
        played = frame;
        for (int k = 1; k < kFour; k++)
            if (!first_apart && hashes[k][frame] != hashes[0][frame]) first_apart = frame;
        for (int k = 0; k < kFour; k++) fewer += chars[k][frame] < kFour;
    }
    printf("[RUN] four, %s: %u steps in %llu ms from the start\n", c.name, played,
           static_cast<unsigned long long>(took));
    EXPECT_EQ(played, kFourSteps) << "steps hashed on all four";
    EXPECT_EQ(first_apart, 0u) << "the frames parted at frame " << first_apart;
    EXPECT_EQ(fewer, 0u) << "steps that hashed fewer than four players";
    // Every hero walked his own way; each stands at the same place on every
    // machine, and no two at the same place.
    std::vector<std::string> ends;
    for (unsigned index = 0; index < kFour; index++) {
        const std::string start = character_place(logs[0], 1, index), end = character_place(logs[0], played, index);
        EXPECT_FALSE(start.empty()) << "character " << index;
        EXPECT_NE(start, end) << "character " << index << " did not move";
        for (int k = 1; k < kFour; k++) EXPECT_EQ(character_place(logs[k], played, index), end) << "player " << k + 1;
        for (const std::string& other : ends) EXPECT_NE(other, end) << "character " << index;
        ends.push_back(end);
    }
    for (const auto& r : relays)
        for (const vavodo_test::LossyShim* shim : {&r->to_host(), &r->to_joiner()}) {
            EXPECT_GT(shim->dropped, 0u);
            EXPECT_GT(shim->doubled, 0u);
        }
}

// Both programs of a versus match of two (`played`, their logs of the match)
// met once, played it alike to player 1's win and went back to the Online
// menu (`lobby`), where the joiner is in the host's game again.
void expect_a_match_and_the_way_back(const PlantedGame& game, const std::string (&played)[2],
                                     const std::string (&lobby)[2], int port, int joiner_port) {
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k == 0 ? "the host" : "the joiner");
        EXPECT_EQ(count_of(played[k], "[NET] meeting 1: all 2 here after"), 1u) << tail_of(played[k]);
        EXPECT_EQ(played[k].find("[NET] desync"), std::string::npos);
        for (const char* line : {"[VS] FIGHT!", "[VS] P2 down: deaths 1, a kill for",
                                 "[VS] PLAYER 1 WINS THE MATCH  1 - 0",
                                 "[VS] the match is over: back to the Versus menu",
                                 "[NET] starting the game again: back to the Online menu"})
            EXPECT_EQ(count_of(played[k], line), 1u) << line << "\n" << tail_of(played[k]);
        const std::string started = k == 0 ? "[NET] hosting on port " + std::to_string(port)
                                           : "[NET] joining 127.0.0.1 port " + std::to_string(joiner_port);
        EXPECT_EQ(count_of(lobby[k], started), 1u) << tail_of(lobby[k]);
        EXPECT_EQ(count_of(lobby[k], " -- the lobby\n"), 1u);
        EXPECT_NE(played[k].find("[VS] P1's swing judged a hit on P2: health "), std::string::npos);
        EXPECT_EQ(played[k].find("[VS] P2's swing judged a hit"), std::string::npos);
        for (const std::string* log : {&played[k], &lobby[k]}) {
            const std::string faults = program_faults(game, *log);
            EXPECT_TRUE(faults.empty()) << faults;
        }
    }
    EXPECT_EQ(count_of(lobby[1], "[NET] in the host's game: player 2 of 2"), 1u) << "connected again";
    // Equal frame hashes over the whole match.
    const std::vector<uint32_t> mine = frame_hashes(played[0]), theirs = frame_hashes(played[1]);
    uint32_t hashed = 0, first_apart = 0;
    for (uint32_t frame = 1; frame < mine.size() && mine[frame] && theirs[frame]; frame++) {
        hashed = frame;
        if (!first_apart && mine[frame] != theirs[frame]) first_apart = frame;
    }
    printf("[RUN] versus: %u steps hashed on both\n", hashed);
    EXPECT_GT(hashed, 0u);
    EXPECT_EQ(first_apart, 0u);
}

// The logs one program and the programs it started again wrote, in order:
// each start rotates the folder's log into marrowgate_log_prev.txt, so the
// test keeps a copy of each as it goes.
class LogGenerations {
public:
    explicit LogGenerations(const fs::path& folder) : folder_(folder) {}
    void look() {
        for (const char* name : {"marrowgate_log_prev.txt", "marrowgate_log.txt"}) {
            // A start that could not move the last run's log aside (a reader
            // held it) wrote after it, from a line that says so: each start's
            // part is a log of its own.
            const std::string whole = vavodo_test::read_all(folder_ / name);
            size_t from = 0, search = 0;
            for (size_t kept; (kept = whole.find(kKeptAbove, search)) != std::string::npos;) {
                const size_t line = whole.rfind('\n', kept);
                const size_t start = line == std::string::npos || line < from ? from : line + 1;
                take(whole.substr(from, start - from));
                from = start;
                search = kept + sizeof kKeptAbove - 1;
            }
            take(whole.substr(from));
        }
    }
    const std::vector<std::string>& logs() const { return logs_; }
    // The first log holding `word`, empty when none does.
    std::string with(const std::string& word) const {
        for (const std::string& log : logs_)
            if (log.find(word) != std::string::npos) return log;
        return {};
    }

private:
    // A log's first bytes tell its process: its start lines carry the time
    // and the process's own numbers.
    static constexpr size_t kHead = 600;
    static constexpr char kKeptAbove[] = "the last run's log is kept above, this run's follows";
    void take(const std::string& log) {
        if (log.size() < kHead) return;
        const std::string head = log.substr(0, kHead);
        auto it = std::find_if(logs_.begin(), logs_.end(),
                               [&](const std::string& l) { return l.compare(0, kHead, head) == 0; });
        if (it == logs_.end())
            logs_.push_back(log);
        else if (log.size() > it->size())
            *it = log;
    }
    fs::path folder_;
    std::vector<std::string> logs_;
};

// An online versus match of two: both programs started with the switches
// the relaunch writes for a deathmatch on level 0, the arena's start spots
// and a match of one round. Player 1 swings from the host's pad (his
// attack presses every 600 ms) at player 2 three units off, whose
// program's pad leaves him standing, until his blows put player 2 down:
// the match ends with player 1's win on both, and both go
// back to the Online menu through the relaunch, the joiner connected to
// the host again there, where the test ends them (the time limit they
// inherit bounds them otherwise). Its frames come in real time: as users
// play (some 660 steps of the game's own 30 frames a second), clean,
// through the lossy relay and on a busy machine; and once each step of the
// fixed length the tests may set (some 1,100 steps). A match takes some
// 25 to 40 s, more under Wine.
#ifdef _WIN32
constexpr unsigned kVersusLimitSeconds = 240;
#else
constexpr unsigned kVersusLimitSeconds = 120;
#endif
struct VersusRow {
    const char* name;
    Pace pace;
    bool lossy, busy;
};
const VersusRow kVersusDirectRows[] = {
    {"FixedStepsOnRealTimeFrames", Pace::FixedStep, false, false},
    {"AsUsersPlay", Pace::AsUsersPlay, false, false},
    {"AsUsersPlayThroughTheLossyRelay", Pace::AsUsersPlay, true, false},
    {"AsUsersPlayOnABusyMachine", Pace::AsUsersPlay, false, true},
    {"AsUsersPlayLossyOnABusyMachine", Pace::AsUsersPlay, true, true},
};
class PlantedGameOnlineVersus : public testing::TestWithParam<VersusRow> {};

TEST_P(PlantedGameOnlineVersus, TwoProgramsPlayAMatchToItsEndAndGoBackToTheOnlineMenu) {
    const VersusRow& row = GetParam();
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_brain_cases();
    game.plant_attacking_hero();
    NetProgram host("vavodo_net_host"), joiner("vavodo_net_joiner");
    const int port = free_port();
    ASSERT_GT(port, 0);
    std::unique_ptr<LossyRelay> relay;
    if (row.lossy) relay = std::make_unique<LossyRelay>(port, 0x2400u, 4000ull * kVersusLimitSeconds);
    std::unique_ptr<BusyProcessors> busy;
    if (row.busy) {
        busy = std::make_unique<BusyProcessors>(4000ull * kVersusLimitSeconds);
        ASSERT_GT(busy->threads(), 0u) << "no processor to keep busy";
    }
    for (int k = 0; k < 2; k++) {
        NetProgram& p = k == 0 ? host : joiner;
        const uint64_t processors = processors_for(k, 2, row.busy);
        const fs::path script = p.folder.path() / "pad_script.txt";
        std::string presses = kOnlineNewGameScript;
        if (k == 0)
            for (uint32_t t = 9000; t < 60000; t += 600) presses += std::to_string(t) + " RIGHT\n";
        vavodo_test::write_all(script, presses);
        std::vector<std::pair<std::string, std::string>> env;
        const int to = k == 0 || !relay ? port : relay->port();
        for (const Switch& s : versus_relaunch_switches(k, to, script.string()))
            if (!s.removed) env.push_back({s.name, s.value});
        const std::vector<std::pair<std::string, std::string>> more = run_switches(processors, row.pace);
        env.insert(env.end(), more.begin(), more.end());
        env.insert(env.end(), {{"MK_VS_SPOTS", "3.5,-2.25,0,6.5,-2.25,0"},
                               {"MK_VS_SPREAD", "3"},
                               {"MK_VS_KEEPNAME", "HERO_ANIM"},
                               {"MK_VS_GOAL", "1"},
                               {"MK_VS_NORESULTS", "1"}});
        p.process = start_game_program(game, p.folder.path(), env, std::to_string(kVersusLimitSeconds).c_str(),
                                       nullptr, processors);
        ASSERT_FALSE(p.process.empty()) << "no game program, or it did not start";
    }
    // Until both programs are back in the Online menu, the joiner in the
    // host's game again (or a program ended at its limit), or the bound
    // (steps of 200 ms): the first processes' limit and the second's. Each
    // start's log: the match's, then the Online menu's.
    LogGenerations logs[2] = {LogGenerations(host.folder.path()), LogGenerations(joiner.folder.path())};
    for (unsigned step = 0; step < 5 * (2 * kVersusLimitSeconds + 30); step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bool done = true, ended = false;
        for (int k = 0; k < 2; k++) {
            logs[k].look();
            if (logs[k].logs().size() < 2) {
                done = false;
                continue;
            }
            const std::string& log = logs[k].logs()[1];
            const char* back = k == 0 ? " -- the lobby\n" : "[NET] in the host's game: player 2 of 2";
            done = done && log.find(back) != std::string::npos;
            ended = ended || log.find(kTimeLimitReport) != std::string::npos;
        }
        if (done || ended) break;
    }
    host.process.end();
    joiner.process.end();
    std::string played[2], lobby[2];
    for (int k = 0; k < 2; k++) {
        logs[k].look();
        const std::vector<std::string>& starts = logs[k].logs();
        EXPECT_EQ(starts.size(), 2u) << (k == 0 ? "the host" : "the joiner") << ": the match and the Online menu";
        if (starts.size() > 0) played[k] = starts[0];
        if (starts.size() > 1) lobby[k] = starts[1];
        if (const char* keep = mk_getenv("VAVODO_GAME_RUN_LOG")) {
            vavodo_test::write_all(std::string(keep) + ".match" + std::to_string(k + 1), played[k]);
            vavodo_test::write_all(std::string(keep) + ".lobby" + std::to_string(k + 1), lobby[k]);
        }
    }
    expect_the_relay_and_the_load_ran(relay.get(), busy.get());
    expect_a_match_and_the_way_back(game, played, lobby, port, relay ? relay->port() : port);
}
INSTANTIATE_TEST_SUITE_P(Runs, PlantedGameOnlineVersus, testing::ValuesIn(kVersusDirectRows),
                         [](const testing::TestParamInfo<VersusRow>& i) { return std::string(i.param.name); });

// Each of the lobby run's starts of a program has its own limit: the co-op
// host's lobby start, from the title through the Co-op menu's new game into
// the level, outlasted 60 s under the sanitizers on a machine loaded to 50
// runnable threads on nine processors.
#ifdef _WIN32
constexpr unsigned kLobbyLimitSeconds = 400;
#else
constexpr unsigned kLobbyLimitSeconds = 240;
#endif
// A versus match of two as users start one: neither program is asked for
// an online game. Each opens the main menu's Online entry; the first time,
// the Online menu turns the extra heroes on and starts the program again
// into it, where the host sets the mode to Versus and the arena to the
// planted level and hosts, and the joiner joins the address and port the
// Online menu kept (online.ini) and says Ready once the host has welcomed
// him. The host's Start relaunches both into the match, which they play to
// its end and go back to the Online menu. Each step's pad script is the
// relaunch chain's next; the lobby's steps wait for the program's own word
// that its state was reached.
// To the Online entry (right of the main list) and into it.
constexpr char kToTheOnlineMenuScript[] =
    "7000 START\n"
    "7700 RIGHT\n"
    "8300 A\n";
// The host's Start Game (the first button once he hosts), from when player 2
// has joined: pressed until player 2 is Ready too, a press refused until
// then. The lobby's frames last as long as they take: on one machine a
// second of them is as many frames as a tenth on the other, so the presses
// go on for long.
std::string start_presses() {
    std::string s;
    for (uint32_t press = 0; press < 300; press++)
        s += "log:player_2_joined+" + std::to_string(1000 + 600 * press) + " A\n";
    return s;
}
// One step on the Online menu (back there after the relaunch, the title
// left by itself), `ms` after it opened: A, or a direction as a short push
// of the left stick, let go after 150 ms of the pad's clock. The menu
// repeats a direction held for more than 400 ms of the host's time, which
// a press of the script's own 400 ms on the game's clock outlasts when the
// frames come late (a frame of 100 ms or more does not move that clock).
std::string online_menu_step(uint32_t ms, const std::string& step) {
    struct Push {
        const char *name, *push, *let_go;
    };
    static const Push kPushes[] = {
        {"UP", "LSU", "LSU0"}, {"DOWN", "LSD", "LSU0"}, {"LEFT", "LSL", "LSR0"}, {"RIGHT", "LSR", "LSR0"}};
    const std::string at = "log:the_Online_menu_opened+";
    for (const Push& p : kPushes)
        if (step == p.name)
            return at + std::to_string(ms) + " " + p.push + " " + at + std::to_string(ms + 150) + " " + p.let_go + "\n";
    return at + std::to_string(ms) + " " + step + "\n";
}
// The host: down to the mode (after the two buttons), Versus; down to the
// arena, one back to the planted level's; up to Host Game and A; then Start
// Game (the first button again) pressed until everyone is here and Ready.
std::string host_lobby_script() {
    std::string s;
    // (Up past the first button moves nothing.)
    const char* const steps[] = {"DOWN", "DOWN", "RIGHT", "DOWN", "DOWN", "LEFT", "UP", "UP", "UP", "UP", "UP", "A"};
    uint32_t t = 600;
    for (const char* step : steps) {
        s += online_menu_step(t, step);
        t += 600;
    }
    return s + start_presses();
}
// The joiner: down to Join Game and A; Ready once welcomed.
std::string joiner_lobby_script() {
    return online_menu_step(600, "DOWN") + online_menu_step(1200, "A") + "log:in_the_host's_game+600 A\n";
}


// How a lobby run's frames are paced, how its datagrams go (straight, or
// through a lossy relay whose port the joiner kept) and whether the rest of
// the machine is busy the while.
struct LobbyRow {
    const char* name;
    Pace pace;
    bool lossy, busy;
};

// Both programs through the Online menu (the joiner's kept port
// `joiner_port`, a relay's or the host's): the entry's script first, then
// each program's lobby script and game script as the relaunch chain's next
// ones; the run's switches for the row's pace, its processors and `extra`. Each program's logs, one a start,
// until `done` holds for both or the bound (steps of 200 ms: four starts of
// each program, each with its own limit); the programs are ended after.
struct LobbyScripts {
    std::string lobby, game;
};
using LobbyDone = bool (*)(const LogGenerations& logs, bool host);
void run_through_the_online_menu(const PlantedGame& game, NetProgram (&programs)[2], int port, int joiner_port,
                                 const LobbyScripts (&scripts)[2], const LobbyRow& row,
                                 const std::vector<std::pair<std::string, std::string>>& extra, LobbyDone done,
                                 LogGenerations (&logs)[2]) {
    fs::path plays[2];
    for (int k = 0; k < 2; k++) {
        NetProgram& p = programs[k];
        const uint64_t processors = processors_for(k, 2, row.busy);
        // The address and port the Online menu kept from an earlier game.
        vavodo_test::write_all(p.folder.path() / "online.ini",
                               "# the Online menu's last address and port (2.1)\naddress=127.0.0.1\nport=" +
                                   std::to_string(k == 0 ? port : joiner_port) + "\n");
        const fs::path first = p.folder.path() / "pad_script.txt", lobby = p.folder.path() / "lobby_script.txt",
                       play = p.folder.path() / "game_script.txt";
        vavodo_test::write_all(first, kToTheOnlineMenuScript);
        vavodo_test::write_all(lobby, scripts[k].lobby);
        vavodo_test::write_all(play, scripts[k].game);
        plays[k] = play;
        std::vector<std::pair<std::string, std::string>> env = {{"VAVODO_PAD_SCRIPT", first.string()},
                                                                {"MK_NET_NEXTSCRIPT", lobby.string()},
                                                                {"MK_NET_NEXTSCRIPT2", play.string()},
                                                                {"MK_ONLINE", "1"}};
        const std::vector<std::pair<std::string, std::string>> more = run_switches(processors, row.pace);
        env.insert(env.end(), more.begin(), more.end());
        env.insert(env.end(), extra.begin(), extra.end());
        p.process = start_game_program(game, p.folder.path(), env, std::to_string(kLobbyLimitSeconds).c_str(),
                                       nullptr, processors);
        ASSERT_FALSE(p.process.empty()) << "no game program, or it did not start";
    }
    bool emptied[2] = {false, false};
    for (unsigned step = 0; step < 5 * (4 * kLobbyLimitSeconds); step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bool ended = false;  // a start ended at its limit: nothing more comes
        for (int k = 0; k < 2; k++) {
            LogGenerations& l = logs[k];
            l.look();
            ended = ended || (!l.logs().empty() && l.logs().back().find(kTimeLimitReport) != std::string::npos);
            // The chain's last script serves every start after the lobby's:
            // once the game's start has read it, it is emptied for the start
            // back in the Online menu, where its presses (a new game's
            // Start and A) would act on the menu before the host is back.
            if (!emptied[k] && l.logs().size() >= 3 && l.logs()[2].find("game_script.txt: ") != std::string::npos) {
                vavodo_test::write_all(plays[k], "");
                emptied[k] = true;
            }
        }
        if (ended || (done(logs[0], true) && done(logs[1], false))) break;
    }
    for (NetProgram& p : programs) p.process.end();
    for (LogGenerations& l : logs) l.look();
    if (const char* keep = mk_getenv("VAVODO_GAME_RUN_LOG"))
        for (int k = 0; k < 2; k++)
            for (size_t g = 0; g < logs[k].logs().size(); g++)
                vavodo_test::write_all(std::string(keep) + ".lobby" + std::to_string(k + 1) + "." + std::to_string(g + 1),
                                       logs[k].logs()[g]);
}

// Each program's first two starts: the Online entry, whose first opening
// turned the extra heroes on and started the program again into the Online
// menu, where the lobby relaunched it into the online game.
void expect_the_way_into_the_game(const PlantedGame& game, const LogGenerations (&logs)[2], size_t starts) {
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k == 0 ? "the host" : "the joiner");
        ASSERT_EQ(logs[k].logs().size(), starts) << (logs[k].logs().empty() ? "" : tail_of(logs[k].logs().back()));
        const std::string& entry = logs[k].logs()[0];
        EXPECT_EQ(count_of(entry, "[MENU] Online chosen\n"), 1u) << tail_of(entry);
        EXPECT_EQ(count_of(entry, "[NETMENU] the Online menu opened\n"), 1u);
        EXPECT_EQ(count_of(entry, "[NET] the Online menu: the Extra heroes mod turned on -- the game starts again "
                                  "with it\n"),
                  1u);
        const std::string& lobby = logs[k].logs()[1];
        EXPECT_EQ(count_of(lobby, "[MENU] back from an online game: the Online menu\n"), 1u) << tail_of(lobby);
        EXPECT_EQ(count_of(lobby, "[NETMENU] the Online menu opened\n"), 1u);
        EXPECT_EQ(count_of(lobby, "[NET] starting the game again: into the online game"), 1u) << tail_of(lobby);
        for (const std::string& log : logs[k].logs()) {
            const std::string faults = program_faults(game, log);
            EXPECT_TRUE(faults.empty()) << faults;
        }
    }
    EXPECT_EQ(count_of(logs[1].logs()[1], "[NET] the host started the game\n"), 1u);
}

const LobbyRow kLobbyRows[] = {
    {"AsUsersPlay", Pace::AsUsersPlay, false, false},
    {"AsUsersPlayThroughTheLossyRelay", Pace::AsUsersPlay, true, false},
    {"AsUsersPlayOnABusyMachine", Pace::AsUsersPlay, false, true},
};
std::string lobby_row_name(const testing::TestParamInfo<LobbyRow>& i) { return i.param.name; }

// The two programs of a lobby run, their port, the row's relay and load,
// and their logs.
class PlantedGameOnlineLobby : public testing::TestWithParam<LobbyRow> {
protected:
    void SetUp() override {
        ASSERT_GT(port, 0);
        if (GetParam().lossy) relay = std::make_unique<LossyRelay>(port, 0x2400u, 4000ull * kLobbyLimitSeconds);
        if (GetParam().busy) {
            busy = std::make_unique<BusyProcessors>(4000ull * kLobbyLimitSeconds);
            ASSERT_GT(busy->threads(), 0u) << "no processor to keep busy";
        }
    }
    int joiner_port() const { return relay ? relay->port() : port; }
    void expect_the_row_ran() { expect_the_relay_and_the_load_ran(relay.get(), busy.get()); }
    PlantedGame game;
    NetProgram programs[2] = {NetProgram("vavodo_lobby_host"), NetProgram("vavodo_lobby_joiner")};
    const int port = free_port();
    std::unique_ptr<LossyRelay> relay;
    std::unique_ptr<BusyProcessors> busy;
    LogGenerations logs[2] = {LogGenerations(programs[0].folder.path()), LogGenerations(programs[1].folder.path())};
};
class PlantedGameOnlineLobbyVersus : public PlantedGameOnlineLobby {};
class PlantedGameOnlineLobbyCoop : public PlantedGameOnlineLobby {};

TEST_P(PlantedGameOnlineLobbyVersus, TwoProgramsHostAndJoinAVersusMatchFromTheOnlineMenu) {
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_brain_cases();
    game.plant_attacking_hero();
    // The match: the new game's presses, then player 1's blows.
    std::string blows = kOnlineNewGameScript;
    for (uint32_t t = 9000; t < 60000; t += 600) blows += std::to_string(t) + " RIGHT\n";
    const LobbyScripts scripts[2] = {{host_lobby_script(), blows}, {joiner_lobby_script(), kOnlineNewGameScript}};
    // Until both are back in the Online menu after the match, the joiner in
    // the host's game again.
    const LobbyDone back = [](const LogGenerations& l, bool host) {
        const char* word = host ? " -- the lobby\n" : "[NET] in the host's game: player 2 of 2";
        return !l.with("[VS] the match is over").empty() && l.logs().size() >= 4 &&
               l.logs().back().find(word) != std::string::npos;
    };
    run_through_the_online_menu(game, programs, port, joiner_port(), scripts, GetParam(),
                                {{"MK_VS_SPOTS", "3.5,-2.25,0,6.5,-2.25,0"},
                                 {"MK_VS_SPREAD", "3"},
                                 {"MK_VS_KEEPNAME", "HERO_ANIM"},
                                 {"MK_VS_GOAL", "1"},
                                 {"MK_VS_NORESULTS", "1"}},
                                back, logs);
    expect_the_row_ran();
    expect_the_way_into_the_game(game, logs, 4);
    if (HasFatalFailure()) return;
    EXPECT_EQ(count_of(logs[0].logs()[1], "[NET] the host starts the game: Versus, Prologue: Mount Cinder, 2 players"),
              1u)
        << tail_of(logs[0].logs()[1]);
    const std::string played[2] = {logs[0].logs()[2], logs[1].logs()[2]};
    const std::string lobby[2] = {logs[0].logs()[3], logs[1].logs()[3]};
    expect_a_match_and_the_way_back(game, played, lobby, port, joiner_port());
}
INSTANTIATE_TEST_SUITE_P(Runs, PlantedGameOnlineLobbyVersus, testing::ValuesIn(kLobbyRows), lobby_row_name);

// Co-op of two the same way: the host hosts at once (the mode is co-op),
// and his Start leads him to the Co-op menu, whose New Game the next press
// takes (the presses after it take the new game's own), into the level; his save goes to
// the joiner, and both start again into the online game, where each walks
// his own hero from his own pad, with equal hashes over both players on
// every step of 1,500: on loopback, and with the joiner's kept port a lossy
// relay's, so that the lobby and the game both go through it.
std::string coop_host_lobby_script() {
    return online_menu_step(600, "A") + start_presses();
}

TEST_P(PlantedGameOnlineLobbyCoop, TwoProgramsHostAndJoinCoopFromTheOnlineMenu) {
    game.plant_named_units();
    game.plant_walking_hero();
    game.plant_brain_cases();
    const LobbyScripts scripts[2] = {{coop_host_lobby_script(), std::string(kOnlineNewGameScript) + kWalkScript},
                                     {joiner_lobby_script(), std::string(kOnlineNewGameScript) + kWalkRightScript}};
    static const std::string last = "[SIMHASH] frame " + std::to_string(kLobbyCoopSteps) + " ";
    const LobbyDone played = [](const LogGenerations& l, bool) { return !l.with(last).empty(); };
    run_through_the_online_menu(game, programs, port, joiner_port(), scripts, GetParam(),
                                {{"MK_SIMHASH_AT", "1," + std::to_string(kLobbyCoopSteps)}}, played, logs);
    expect_the_row_ran();
    expect_the_way_into_the_game(game, logs, 3);
    if (HasFatalFailure()) return;
    const std::string& chose = logs[0].logs()[1];
    for (const char* line : {"[NET] the host chooses the save and the mission (2 players)\n",
                             "[COOPMENU] New Game chosen\n",
                             "[NET] the host's mission: Prologue: Mount Cinder, his hero caldrin -- the save to every "
                             "player\n"})
        EXPECT_EQ(count_of(chose, line), 1u) << line << tail_of(chose);
    EXPECT_EQ(count_of(logs[1].logs()[1], "[NET] the host's save is here\n"), 1u);

    const std::string& host_log = logs[0].logs()[2];
    const std::string& joiner_log = logs[1].logs()[2];
    for (const std::string* log : {&host_log, &joiner_log}) {
        EXPECT_EQ(count_of(*log, "[NET] meeting 1: all 2 here after"), 1u) << tail_of(*log);
        EXPECT_EQ(log->find("[NET] desync"), std::string::npos);
    }
    const std::vector<uint32_t> mine = frame_hashes(host_log), theirs = frame_hashes(joiner_log);
    const std::vector<uint32_t> host_chars = frame_hashes(host_log, false, true),
                                joiner_chars = frame_hashes(joiner_log, false, true);
    uint32_t stepped = 0, first_apart = 0, fewer = 0;
    for (uint32_t frame = 1; frame <= kLobbyCoopSteps && mine[frame] && theirs[frame]; frame++) {
        stepped = frame;
        if (!first_apart && mine[frame] != theirs[frame]) first_apart = frame;
        fewer += host_chars[frame] < 2 || joiner_chars[frame] < 2;
    }
    printf("[RUN] co-op from the Online menu: %u steps hashed on both\n", stepped);
    EXPECT_EQ(stepped, kLobbyCoopSteps);
    EXPECT_EQ(first_apart, 0u) << "the frames parted at frame " << first_apart;
    EXPECT_EQ(fewer, 0u) << "steps that hashed one player";
    expect_each_hero_walked_his_own_way(host_log, joiner_log, stepped);
}
INSTANTIATE_TEST_SUITE_P(Runs, PlantedGameOnlineLobbyCoop, testing::ValuesIn(kLobbyRows), lobby_row_name);

const FourCase kFourCases[] = {
    {"CleanAsUsersPlay", false, Pace::AsUsersPlay},
    {"LossDuplicationReorderingAndDelayBothWays", true, Pace::FastClock},
};
INSTANTIATE_TEST_SUITE_P(Runs, PlantedGameOnlineFour, testing::ValuesIn(kFourCases),
                         [](const testing::TestParamInfo<FourCase>& i) { return std::string(i.param.name); });

// A program ended while it wrote: its last line, without its newline, is
// neither a place nor a hash.
TEST(PlantedGameOnlineLogs, ALastLineCutShortIsNeitherAPlaceNorAHash) {
    const std::string whole = "[POS] 301.0 3.500 0.112 0.000\n[SIMHASH] frame 7 game ms 140 chars 2 hash 4B0D1EF7\n";
    EXPECT_EQ(hero_places(whole + "[POS] 301.2 3."), std::vector<std::string>{"301.0 3.500 0.112 0.000"});
    EXPECT_EQ(hero_places(whole + "[POS] 301.2 3.500 0.112 0.000\n").size(), 2u);
    EXPECT_TRUE(hero_places("[POS] 301.2 3.").empty());
    const std::vector<uint32_t> cut = frame_hashes(whole + "[SIMHASH] frame 8 game ms 160 chars 2 hash 4B0D");
    EXPECT_EQ(cut[7], 0x4B0D1EF7u);
    EXPECT_EQ(cut[8], 0u);
    EXPECT_EQ(frame_hashes(whole + "[SIMHASH] frame 8 game ms 160 chars 2 hash 4B0D1EF8\n")[8], 0x4B0D1EF8u);
    const std::string place = "[SIMCH] 9 1 0012A3C0 40600000 3DE56042 3F800000";
    EXPECT_EQ(character_place(whole + place + "\n", 9, 1), "40600000 3DE56042 3F800000");
    EXPECT_EQ(character_place(whole + place.substr(0, place.size() - 4), 9, 1), "");
}

}  // namespace
