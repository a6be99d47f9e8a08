// The lockstep step's fixture: each peer's fake game port (screen, level
// loaded, its own clock words, a scripted local pad, scripted keys, the scene,
// pause and options-page tests, banners, relaunches and the pad block
// captured) found through the calling thread, so that peers on threads of
// their own never share one; records planted as a meeting leaves them; and
// a test clock that moves on by itself, one millisecond a reading, for the
// step's waits run on the test's own thread.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mods/net/chat_line.h"
#include "mods/net/lockstep.h"
#include "mods/net/online_menu.h"
#include "peer_fixture.h"
#include "runtime/clock.h"

namespace vavodo_test {

struct FakeGame {
    uint32_t screen = 6, loaded = 1, play_frames = 0;
    uint32_t clocks[kNetClockWords] = {};
    xbox_pad_state pad{};
    int pad_ok = 1;
    uint8_t keys[256] = {};  // held virtual keys
    int front_asks = 0;  // key scans begun (the input layer asks for the window in front once a scan)
    int scene = 0, paused = 0, options_up = 0;
    int resumes = 0;  // pauses the port left
    int releases = 0;  // lettings go of every control
    int pad_blocked = 0;
    std::vector<int> relaunches;
    std::vector<uint64_t> relaunch_at;
    std::vector<std::string> banners;
    std::vector<uint64_t> banner_at;
    bool has_banner(const std::string& b) const {
        for (const std::string& s : banners)
            if (s == b) return true;
        return false;
    }
    uint64_t banner_time(const std::string& b) const {
        for (size_t i = 0; i < banners.size(); i++)
            if (banners[i] == b) return banner_at[i];
        return 0;
    }
};

inline thread_local FakeGame* t_fake_game = nullptr;

// The frame step's freeze word (guest 0x4B8B84) among the clock words: the
// game's leaving of its pause clears it.
constexpr int kClockFreezeWord = 5;

// The peer's record on the fake port of `game` (bound with the record).
inline void use_fake_game(net_state& n, FakeGame& game) {
    t_fake_game = &game;
    n.game.screen = [] { return t_fake_game->screen; };
    n.game.level_loaded = [] { return t_fake_game->loaded; };
    n.game.play_frames = [] { return t_fake_game->play_frames; };
    n.game.banner = [](const char* title, const char* text) {
        t_fake_game->banners.push_back(std::string(title) + "|" + text);
        t_fake_game->banner_at.push_back(mk_tick_ms());
    };
    n.game.clocks = [](uint32_t* words, int count, int write) {
        for (int i = 0; i < count && i < kNetClockWords; i++) {
            if (write) {
                t_fake_game->clocks[i] = words[i];
            } else {
                words[i] = t_fake_game->clocks[i];
            }
        }
    };
    n.game.local_pad = [](xbox_pad_state* state) {
        *state = t_fake_game->pad;
        return t_fake_game->pad_ok;
    };
    n.game.key_down = [](key_scan& scan, uint32_t vk) {
        if (scan.front < 0) {  // as the input layer: the window in front asked at a scan's first key
            scan.front = 1;
            t_fake_game->front_asks++;
        }
        return vk < 256 ? static_cast<int>(t_fake_game->keys[vk]) : 0;
    };
    n.game.scene = [] { return t_fake_game->scene; };
    n.game.paused = [] { return t_fake_game->paused; };
    n.game.resume = [] {
        if (!t_fake_game->paused) return;
        t_fake_game->paused = 0;
        t_fake_game->clocks[kClockFreezeWord] = 0;
        t_fake_game->resumes++;
    };
    n.game.controls_release = [] { t_fake_game->releases++; };
    n.game.options_up = [] { return t_fake_game->options_up; };
    n.game.pad_block = [](int blocked) { t_fake_game->pad_blocked = blocked; };
    n.game.relaunch = [](int mode) {
        t_fake_game->relaunches.push_back(mode);
        t_fake_game->relaunch_at.push_back(mk_tick_ms());
    };
}

// The record as a meeting leaves it: stepping, the next frame plays step 0,
// steps 0 to delay - 1 of every player neutral.
inline void as_after_meeting(net_state& n, uint32_t meeting = 1) {
    n.s_entry = meeting;
    n.s_active = 1;
    n.s_step = ~0u;
    for (uint32_t t = 0; t < static_cast<uint32_t>(n.s_delay); t++)
        for (int p = 0; p < kNetPlayers; p++) {
            n.s_in[t][p] = neutral_record();
            n.s_have_step[t][p] = t + 1;
        }
}

inline void plant(net_state& n, uint32_t step, int player, net_input_record r) {
    r.present = 1;
    n.s_in[step & (kNetSteps - 1)][player] = r;
    n.s_have_step[step & (kNetSteps - 1)][player] = step + 1;
}

// A clock that moves on 1 ms at every reading (the step's waits end by themselves).
inline std::atomic<bool>& clock_runs() {
    static std::atomic<bool> runs{false};  // not per player
    return runs;
}
inline std::atomic<uint64_t>& clock_step() {
    static std::atomic<uint64_t> ms{1};  // not per player
    return ms;
}
inline uint64_t running_clock() {
    if (clock_runs().load()) return peer_clock().fetch_add(clock_step().load()) + clock_step().load();
    return peer_clock().load();
}

// The performance counter of the tests: microseconds, moved by the test.
inline std::atomic<uint64_t>& perf_us_clock() {
    static std::atomic<uint64_t> us{1000000};  // not per player
    return us;
}

class LockstepTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        clock_runs().store(false);
        clock_step().store(1);
        mk_clock_override_for_tests(running_clock);
        perf_us_clock().store(1000000);
        mk_clock_overrides_for_tests({nullptr, [] { return perf_us_clock().load(); }, [] { return uint64_t{1000000}; }});
        lockstep_switches_reset_for_tests();
        online_menu_switches_reset_for_tests();
        chat_line_switches_reset_for_tests();
    }
    void TearDown() override {
        clock_runs().store(false);
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        PeerTest::TearDown();
        online_menu_switches_reset_for_tests();  // the variables are cleared: read as unset
        chat_line_switches_reset_for_tests();
    }
};

// A peer of the test's own whose game port answers from the fake game.
class OwnPeerTest : public LockstepTest {
protected:
    Peer peer_;
    FakeGame game_;
    net_state* n_ = nullptr;

    void SetUp() override {
        LockstepTest::SetUp();
        n_ = &peer_.use();
        use_fake_game(*n_, game_);
    }
};

}  // namespace vavodo_test
