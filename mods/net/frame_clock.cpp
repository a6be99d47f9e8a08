// The frame-step override: the netplay step, the game's own measurement of
// the frame, then the frame time corrected (a fixed step length online or
// under MK_FAKE_FRAME_MS, whole milliseconds with the fraction carried) and
// the lockstep, game and level clocks advanced; then the frame hash, the
// vote, the other modifications' per-frame ticks and the developer logs.
//
// The presenter and the pad scripts read the clocks on their own threads:
// they are stored and loaded relaxed, and a value one frame old is fine.
//
// Frames of a fixed length (MK_FAKE_FRAME_MS) run on the fast clock: the
// modifications' time is the lockstep clock's, and no frame waits for the
// host's time (the presenter's cap and vertical sync off, the game's blank
// waits given their blanks at once), so a run is as fast as its code and
// plays alike whatever the machine's load. Online the frames of a step keep
// the step's length, the frames out of one the fixed length, and the
// lockstep keeps the machines together.
#include "mods/net/frame_clock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "gpu/nv2a_exec.h"
#include "gpu/pacing.h"
#include "input/pad_script.h"
#include "mods/fixes/hero_ticks.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock_logs.h"
#include "mods/net/frame_hash.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/net_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/vavodo.h"

uint32_t mk_game_ms;
uint32_t mk_lvl_ms;
float mk_real_ms;
uint32_t mk_sim_frame;

namespace {

// The game's frame-clock block: the first set (the world's), the second set
// (unscaled), the frame step's measurement.
constexpr uint32_t kFirstSet = 0x4B8B94, kSecondSet = 0x4B8BA4, kMeasuredSet = 0x4B8BB4;
constexpr uint32_t kTotalMs = 0, kFrameMs = 4, kTotalSeconds = 8, kFrameSeconds = 12;

constexpr double kMeetingStartSeconds = 1000.0;
constexpr float kDefaultStepMs = 16.666666f;
constexpr uint32_t kSimTickBase = 1000000u;
constexpr uint32_t kRandMultiplier = 0x85EBCA77u;
constexpr double kReportAfterMs = 10000.0;
constexpr uint32_t kSceneHudGapMs = 300;
constexpr uint32_t kPlayScreen = 6;

uint32_t s_net_ms;  // the lockstep clock
// The pad scripts' time through the play screen's pause, where the game's
// clock stands still: without it a script could never drive the pause menu.
uint32_t s_pad_paused_ms;
constexpr uint32_t kScreenId = 0x4AD050, kPlayScreenPaused = 0x4B0EE0 + 0x4DDC;

uint32_t load(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
void store(uint32_t& word, uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELAXED); }

// The frame step's switches, read on the first frame (game thread).
struct ClockSwitches {
    bool read = false;
    float fake_frame_ms = 0;
    float net_step_ms = 0;
    bool no_carry = false;
};
ClockSwitches s_sw;

const ClockSwitches& switches() {
    if (!s_sw.read) {
        const char* fake = mk_getenv("MK_FAKE_FRAME_MS");
        const char* step = mk_getenv("MK_NET_STEPMS");
        s_sw.fake_frame_ms = fake ? static_cast<float>(std::atof(fake)) : 0.0f;
        s_sw.net_step_ms = step ? static_cast<float>(std::atof(step)) : 0.0f;
        s_sw.no_carry = mk_getenv("MK_NO_MSCARRY") != nullptr;
        s_sw.read = true;
    }
    return s_sw;
}

// Presence switches asked from any thread (the time base, the pad scripts'
// clock, frames of a fixed length): -1 until read.
std::atomic<int> s_lockstep_switch{-1}, s_pad_clock_level{-1}, s_fixed_frames_switch{-1};

int presence(std::atomic<int>& cache, const char* name) {
    int on = cache.load(std::memory_order_relaxed);
    if (on < 0) {
        on = mk_getenv(name) != nullptr;
        cache.store(on, std::memory_order_relaxed);
    }
    return on;
}

// Whether the modifications take their time from the lockstep clock.
bool on_lockstep_clock() {
    return mk_net_lockstep() || mk_fixed_frames();
}

// The report totals of the frame-time line.
struct FrameClockStats {
    double real_ms = 0, world_ms = 0, world_carried_ms = 0;
    uint32_t frames = 0, flips_at_report = 0;
};

struct FrameClockState {
    double total_seconds = kMeetingStartSeconds;
    uint32_t total_meeting = 0;
    double carry = 0;
    uint32_t carry_meeting = 0;
    FrameClockStats stats;
};
FrameClockState s_fc;

// A field the game switched off this frame holds 0 and is left so.
void store_where_live(uint32_t address, float value) {
    if (rdf(address) != 0.0f) wrf(address, value);
}

// The fixed frame time, 0 for none. Online the frames out of a step are
// this machine's own: measured, or on the fast clock of the fixed length,
// so that a test's menus and loading take no host time either.
float fixed_frame_ms() {
    const ClockSwitches& sw = switches();
    if (!mk_net_on() || !mk_net_active()) return sw.fake_frame_ms;
    return sw.net_step_ms > 0 ? sw.net_step_ms : mk_net_step_dt();
}

// The fixed time, and under lockstep the meeting's running total (online
// only in a step: out of it the totals stay the game's own). Every set's
// frame takes it, not only the world's: the unscaled and the measured frame
// seconds time the loading's waits, messages and subtitles, and counted
// host time there would make the game's state depend on the machine's speed.
void apply_fixed_time(float t) {
    const float seconds = static_cast<float>(t * 0.001);
    for (uint32_t set : {kFirstSet, kSecondSet, kMeasuredSet}) {
        store_where_live(set + kFrameMs, t);
        store_where_live(set + kFrameSeconds, seconds);
    }
    if (!mk_net_lockstep() || (mk_net_on() && !mk_net_active())) return;
    const uint32_t meeting = mk_net_entry();
    if (meeting != s_fc.total_meeting) {
        s_fc.total_meeting = meeting;
        s_fc.total_seconds = kMeetingStartSeconds;
    }
    s_fc.total_seconds += t * 0.001;
    for (uint32_t set : {kFirstSet, kSecondSet}) {
        store_where_live(set + kTotalSeconds, static_cast<float>(s_fc.total_seconds));
        store_where_live(set + kTotalMs, static_cast<float>(s_fc.total_seconds * 1000.0));
    }
}

void count_for_report(double m) {
    FrameClockStats& st = s_fc.stats;
    st.real_ms += m;
    st.world_ms += std::floor(m);
    st.frames += 1;
    st.world_carried_ms += std::floor(s_fc.carry + m);
    if (st.real_ms <= kReportAfterMs) return;
    const uint32_t flips = __atomic_load_n(&g_nv2a_flips, __ATOMIC_RELAXED);
    mk_dbg("  [FRAMETIME] %.0f fps (%u steps, %u frames shown): the world moved %.1f%% of real time (%.1f%% without "
           "the carry)\n",
           st.frames * 1000.0 / st.real_ms, st.frames, flips - st.flips_at_report,
           st.world_carried_ms * 100.0 / st.real_ms, st.world_ms * 100.0 / st.real_ms);
    st = FrameClockStats{};
    st.flips_at_report = flips;
}

// The world gets whole milliseconds; the fraction waits in the carry. Online
// the carry lives only while steps run: a fraction of a frame measured on
// this machine alone must not reach the next step, which every machine
// plays alike.
void carry_milliseconds() {
    if (switches().no_carry) return;
    const bool no_step = mk_net_on() && !mk_net_active();
    if (mk_net_on()) {
        const uint32_t meeting = mk_net_entry();
        if (meeting != s_fc.carry_meeting) {
            s_fc.carry_meeting = meeting;
            s_fc.carry = 0;
        }
        if (no_step) s_fc.carry = 0;
    }
    const double m = rdf(kFirstSet + kFrameMs);
    if (!(m > 0 && m < 100)) {
        s_fc.carry = 0;
        return;
    }
    count_for_report(m);
    const double c = s_fc.carry + m;
    if (c >= 1) {
        const double w = std::floor(c);
        wrf(kFirstSet + kFrameMs, static_cast<float>(w));
        store_where_live(kFirstSet + kFrameSeconds, static_cast<float>(w * 0.001));
        s_fc.carry = c - w;
    } else {
        wrf(kFirstSet + kFrameMs, 0.0f);
        s_fc.carry = c;
    }
    if (no_step) s_fc.carry = 0;
}

// A frame of the play screen's pause takes the fixed frame time, or the
// measured one, of the pad scripts' time.
void count_pause_for_pads(float fixed_ms) {
    if (rd32(kScreenId) != kPlayScreen || rd8(kPlayScreenPaused) == 0) return;
    const float m = fixed_ms > 0 ? fixed_ms : rdf(kMeasuredSet + kFrameMs);
    if (m >= 1 && m < 100) store(s_pad_paused_ms, load(s_pad_paused_ms) + static_cast<uint32_t>(m));
}

// Everything after the game's body.
void after_body() {
    mk_real_ms = rdf(kFirstSet + kFrameMs);
    const float t = fixed_frame_ms();
    __atomic_store_n(&xbox_unpaced_frames, mk_fixed_frames(), __ATOMIC_RELAXED);
    if (t > 0) apply_fixed_time(t);
    carry_milliseconds();

    const float c = rdf(kFirstSet + kFrameMs);
    if (c > 0 && c < 1000 && (!mk_net_on() || mk_net_active()))
        store(s_net_ms, load(s_net_ms) + static_cast<uint32_t>(std::trunc(static_cast<double>(c) + 0.5)));

    mk_simhash_frame();
    mk_net_vote_apply();

    // A long frame is a level loading; in an online step it is the wait for
    // another machine's records, which only this one waited for: its level
    // clock would part from theirs. A frame of a fixed length is no longer
    // however long the host took for it: on a loaded machine any frame can
    // take 100 ms, and the level clock (the position log's, a pad script's
    // under MK_PADCLOCK_LVL) would go back at frames the host chose.
    if (mk_real_ms >= 100 && t <= 0 && !(mk_net_on() && mk_net_active())) {
        frame_logs_level_reset();
        store(mk_lvl_ms, 0);
    }
    if (!(c >= 1 && c < 100)) {
        count_pause_for_pads(t);
        return;
    }
    const uint32_t w = static_cast<uint32_t>(c);
    const uint32_t old_level = load(mk_lvl_ms);
    store(mk_lvl_ms, old_level + w);
    frame_logs_level_step(old_level, old_level + w, w);
    mk_troll_slam_tick();
    mk_hero_hp_tick();
    frame_logs_player_step();
    const uint32_t old_game = load(mk_game_ms);
    store(mk_game_ms, old_game + w);
    frame_logs_dump_step(old_game, old_game + w, old_level, old_level + w);
}

}  // namespace

// The frame step's update (after the game's measurement; no arguments, pops
// nothing). Host code around the body leaves the guest registers as found.
void sub_000E3350() {
    if (!vavodo_hook_get(xbox_pad_clock)) vavodo_hook_set(xbox_pad_clock, &mk_game_clock);
    const vavodo_gpr_snapshot entry = vavodo_save_gprs();
    mk_net_init();
    mk_net_step();
    vavodo_restore_gprs(entry);
    sub_000E3350_gen();
    const vavodo_gpr_snapshot left = vavodo_save_gprs();
    after_body();
    vavodo_restore_gprs(left);
}

uint32_t mk_net_ms() {
    return load(s_net_ms);
}

int mk_net_lockstep() {
    return presence(s_lockstep_switch, "MK_LOCKSTEP") || mk_net_on();
}

int mk_fixed_frames() {
    int on = s_fixed_frames_switch.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* fake = mk_getenv("MK_FAKE_FRAME_MS");
        on = fake && std::atof(fake) > 0;
        s_fixed_frames_switch.store(on, std::memory_order_relaxed);
    }
    return on;
}

float mk_fixed_frame_ms() {
    const float ms = switches().fake_frame_ms;
    return ms > 0 ? ms : 0.0f;
}

uint64_t mk_sim_tick() {
    if (on_lockstep_clock()) return static_cast<uint64_t>(mk_net_ms()) + kSimTickBase;
    return mk_tick_ms();
}

uint64_t mk_sim_tick64() {
    return mk_sim_tick();
}

uint32_t mk_rand_time() {
    if (on_lockstep_clock()) return (mk_net_ms() * kRandMultiplier) ^ net_live().mk_net_seed_v;
    return static_cast<uint32_t>(mk_tick_ms());
}

uint32_t mk_game_clock() {
    const uint32_t paused = load(s_pad_paused_ms);
    return (presence(s_pad_clock_level, "MK_PADCLOCK_LVL") ? load(mk_lvl_ms) : load(mk_game_ms)) + paused;
}

int mk_net_scene_now() {
    const net_game& game = net_live().game;
    if (game.screen() == kPlayScreen && !game.movie_playing() && mk_sim_tick64() - mk_hud_drawn_ms > kSceneHudGapMs)
        return 1;
    return game.scene_cam();
}

float mk_net_step_ms() {
    const ClockSwitches& sw = switches();
    if (sw.net_step_ms > 0) return sw.net_step_ms;
    if (mk_net_active()) return mk_net_step_dt();
    return kDefaultStepMs;
}

uint32_t mk_net_screen() {
    return net_live().game.screen();
}

int mk_net_level_loaded() {
    return net_live().game.level_loaded() != 0;
}

uint32_t mk_net_level_now() {
    return net_live().game.level_now();
}

void frame_clock_reset_for_tests() {
    store(s_net_ms, 0);
    store(s_pad_paused_ms, 0);
    store(mk_game_ms, 0);
    store(mk_lvl_ms, 0);
    mk_real_ms = 0;
    mk_sim_frame = 0;
    s_sw = ClockSwitches{};
    s_lockstep_switch = -1;
    s_pad_clock_level = -1;
    s_fixed_frames_switch = -1;
    __atomic_store_n(&xbox_unpaced_frames, 0, __ATOMIC_RELAXED);
    s_fc = FrameClockState{};
    frame_logs_reset();
    frame_hash_switches_reset_for_tests();
}

void mk_net_ms_set_for_tests(uint32_t ms) {
    store(s_net_ms, ms);
}

double frame_clock_carry_for_tests() {
    return s_fc.carry;
}
