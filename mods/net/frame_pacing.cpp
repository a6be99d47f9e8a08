/*
 * Paces the game's frames from outside, acting on its sleeps and its push-buffer callbacks. Each
 * guest sleep enters mk_delay_hook, which finds on the guest stack the pacing wait it belongs to,
 * feeds the watchdogs, notes the screen and then, by mode, clears the two-blank flag or releases
 * the wait on a performance-counter deadline. Each callback enters mk_pb_callback_hook, which
 * holds the render stage at 2 for a while after a flush. mk_fps_init has to run first, because it
 * sets the mode and installs the hooks. Mode, cap and timing words are shared as atomics; the scan
 * state is plain and is used from the callback hook alone.
 */
#include "mods/net/frame_pacing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_mirrors.h"
#include "gpu/pacing.h"
#include "gpu/pb_front.h"
#include "guest/render/frame_globals.h"
#include "input/gfx_settings.h"
#include "kernel/file_services.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "mods/net/frame_clock.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/vavodo.h"

std::atomic<int> mk_fps_mode;
std::atomic<int> mk_fps_cap;
uint32_t mk_cb_last[8];
uint32_t mk_cb_n;

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// The game's words the pacing reads and writes.
constexpr uint32_t kScreenId = 0x004AD050;          // u32: 6 play, 8 counts as play for the hint
constexpr uint32_t kTotalSeconds = 0x004B8B9C;      // f32: the game time's total seconds
constexpr uint32_t kScreenPlay = 6, kScreenPlayToo = 8;
constexpr uint32_t kRenderStageFlushed = 2;

// Return addresses of the game's sleeps that are pacing waits.
constexpr uint32_t kFrameWaitSite = 0x000E012B;  // on the frame-wait flag
constexpr uint32_t kTwoBlankSite = 0x000E015C;
constexpr uint32_t kOneBlankSite = 0x000E0177;
constexpr uint32_t kFlushWaitSite = 0x000E08F7;  // on the render stage
constexpr uint32_t kStackWords = 48;

// The game's push-buffer callback routine.
constexpr uint32_t kGameCallback = 0x000DFFA0;

// The overlay's frame-rate choices by index (0: the game's 30, 1: 60, 11: unlocked).
constexpr int kFpsList[12] = {30, 60, 75, 90, 100, 120, 144, 165, 200, 240, 300, 0};
constexpr int kFpsChoices = 12;

// The limits must be exceeded, not just reached: a flush wait is freed from 301 ms on, a frame
// wait from 2001 ms on.
constexpr uint64_t kFlushLimitMs = 300, kFrameLimitMs = 2000;
constexpr uint64_t kHoldMs = 250;
constexpr uint32_t kHoldFlips = 2;
constexpr int kUnlockedHz = 1000, kLowestHz = 30, kFrontEndHz = 240, kFromNowHz = 500;
// A deadline more than this many periods away from now, on either side, is dropped and counted
// afresh.
constexpr int64_t kDriftPeriods = 4;
constexpr uint32_t kReleaseBlanks = 8;  // past both the one- and the two-blank wait
constexpr uint64_t kHudReportMs = 2001, kHudLatelyMs = 99;

PacingWatchdog s_flush_dog{{0}, kFlushLimitMs};
PacingWatchdog s_frame_dog{{0}, kFrameLimitMs};
CallbackHold s_hold;
std::atomic<int64_t> s_next_release;       // performance-counter ticks
std::atomic<uint64_t> s_perf_frequency;    // read on first use
std::atomic<uint32_t> s_last_screen;
std::atomic<int> s_hud_waits, s_hud_lately;
std::atomic<uint64_t> s_hud_since;

// Switches read once (-1: not yet).
std::atomic<int> s_no_gpudog{-1}, s_fps_cap_env{-1}, s_fe_cap{-1}, s_hudcount{-1};

// Reads the environment on the first call and then answers from the cache. Two threads may both do
// that first read; they store the same value, so no lock is needed.
int switch_set(std::atomic<int>& cached, const char* name) {
    int v = cached.load(kRelaxed);
    if (v < 0) {
        v = mk_getenv(name) != nullptr;
        cached.store(v, kRelaxed);
    }
    return v;
}

// The number a switch holds (C library conversion: malformed is 0).
int switch_number(std::atomic<int>& cached, const char* name) {
    int v = cached.load(kRelaxed);
    if (v < 0) {
        const char* text = mk_getenv(name);
        v = text ? atoi(text) : 0;
        // A negative number must not reach the cache, where it would mean "not read yet" and bring
        // the environment lookup back on every sleep.
        if (v < 0) v = 0;
        cached.store(v, kRelaxed);
    }
    return v;
}

uint32_t screen_id() { return atomic_load32(kScreenId); }
// The flags half_rate_on and gpu_frame_busy are single bytes, so they are written as bytes; a word
// store would overwrite the three bytes beside them.
void store_guest8(uint32_t address, uint8_t v) { __atomic_store_n(gptr<uint8_t>(address), v, __ATOMIC_RELEASE); }
void store_guest32(uint32_t address, uint32_t v) { __atomic_store_n(gptr<uint32_t>(address), v, __ATOMIC_RELEASE); }
uint8_t load_guest8(uint32_t address) { return __atomic_load_n(gptr<uint8_t>(address), __ATOMIC_ACQUIRE); }
uint32_t load_guest32(uint32_t address) { return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_ACQUIRE); }
void set_presenter_cap(int hz) { __atomic_store_n(&xbox_frame_cap_hz, hz, __ATOMIC_RELAXED); }

// --- the wait a sleep belongs to ------------------------------------------------

enum class PacingWait { None, Flush, Frame };

bool is_wait_site(uint32_t v) {
    return v == kFrameWaitSite || v == kTwoBlankSite || v == kOneBlankSite || v == kFlushWaitSite;
}

// The first pacing return address in the 48 words from the stack pointer up
// (0: none). The scan ends where mapped memory does, so a stack whose top
// lies at the end of a mapping is not read past it.
uint32_t wait_site_on_stack() {
    const uint32_t esp = g_esp;
    if (!esp) return 0;
    // The last of the 48 words starts 188 bytes above the stack pointer.
    const uint32_t last = esp + 4 * (kStackWords - 1);
    // 192 bytes span at most two pages: both ends mapped means every word is.
    const bool whole = xbox_IsMappedWord(esp) && xbox_IsMappedWord(last);
    // The scan goes upward from the stack pointer, so when several pacing addresses lie in range
    // the one nearest the top of the stack decides.
    for (uint32_t i = 0; i < kStackWords; i++) {
        const uint32_t at = esp + 4 * i;
        if (!whole && !xbox_IsMappedWord(at)) return 0;
        const uint32_t v = rd32(at);
        if (is_wait_site(v)) return v;
    }
    return 0;
}

// Starts a stopped watchdog; the time it has run.
uint64_t watchdog_elapsed(PacingWatchdog& dog, uint64_t now) {
    // The sleep that starts the watchdog gets 0 back; later sleeps get the time since that one.
    uint64_t start = dog.start.load(kRelaxed);
    if (start == 0) {
        dog.start.store(now, kRelaxed);
        start = now;
    }
    return now - start;
}

// Only one watchdog runs at a time: a pending wait of one kind stops the other, and None stops
// both. The time measured is therefore that of sleeps which all found the same kind of wait
// pending.
void watch_waits(PacingWait wait) {
    if (wait == PacingWait::None) {
        s_flush_dog.start.store(0, kRelaxed);
        s_frame_dog.start.store(0, kRelaxed);
        return;
    }
    PacingWatchdog& dog = wait == PacingWait::Flush ? s_flush_dog : s_frame_dog;
    (wait == PacingWait::Flush ? s_frame_dog : s_flush_dog).start.store(0, kRelaxed);
    const uint64_t elapsed = watchdog_elapsed(dog, mk_tick_ms());
    // Both early returns leave the start time in place, so the next sleep still measures from the
    // first one and tests the processor and the callbacks again.
    if (elapsed <= dog.limit_ms) return;
    // A wait on a busy processor or a queued callback still has its signal coming.
    if (!xbox_Nv2aDrained() || xbox_PbCallbacksPending()) return;
    if (wait == PacingWait::Flush) {
        mk_dbg("  [GPUWAIT] the flush wait had lost its signal (flag %u, %llu ms): given\n",
               load_guest32(render::pb_callback_context), static_cast<unsigned long long>(elapsed));
        // Stage 2 is the value mk_delay_hook compares with, so the next sleep no longer counts as
        // a pending flush wait. The frame branch does the same by clearing the busy byte.
        store_guest32(render::pb_callback_context, kRenderStageFlushed);
    } else {
        mk_dbg("  [GPUWAIT] the frame wait had lost its signal (%llu ms): given\n",
               static_cast<unsigned long long>(elapsed));
        store_guest8(render::gpu_frame_busy, 0);
    }
    // Stopped after giving the signal, so that another lost signal has to run through the full
    // limit again.
    dog.start.store(0, kRelaxed);
}

// --- the front end ------------------------------------------------------------

void note_screen(uint32_t screen) {
    const int hint = screen != kScreenPlay && screen != kScreenPlayToo;
    __atomic_store_n(&xbox_frontend_hint, hint, __ATOMIC_RELAXED);
    // The exchange lets a single caller see each change, so the lines below run once per change
    // even when several threads sleep together. The hint above is stored on every call.
    if (s_last_screen.exchange(screen, kRelaxed) == screen) return;
    mk_dbg("  [FILL] front-end screen %u%s\n", screen, hint ? " (menu: fills the screen)" : " (play)");
    if (screen == kScreenPlay) xbox_contig_testfill_now.store(1, kRelaxed);
}

// --- mode 2: the release on the host's deadline --------------------------------

int release_rate(uint32_t screen) {
    // MK_FPS_CAP goes before the overlay's cap, and with neither the rate is 1000.
    const int env = switch_number(s_fps_cap_env, "MK_FPS_CAP");
    const int cap = mk_fps_cap.load(kRelaxed);
    int hz = env > 0 ? env : cap > 0 ? cap : kUnlockedHz;
    // A rate below 30 counts as no cap: MK_FPS_CAP=20 gives 1000, not 20.
    if (hz < kLowestHz) hz = kUnlockedHz;
    // Screen 8 is limited here too, although note_screen counts it as play.
    if (screen != kScreenPlay && switch_set(s_fe_cap, "MK_FE_CAP") && hz > kFrontEndHz) hz = kFrontEndHz;
    return hz;
}

// Lets the game's blank wait end when the host's deadline has come, and sets the next deadline.
// Before the deadline it does nothing, and a later sleep tries again. With a counter of 10,000,000
// ticks a second and 60 frames per second, the period is 166,666 ticks.
void release_on_deadline(uint32_t screen) {
    const int hz = release_rate(screen);
    uint64_t frequency = s_perf_frequency.load(kRelaxed);
    if (frequency == 0) {
        frequency = mk_perf_frequency();
        s_perf_frequency.store(frequency, kRelaxed);
    }
    const int64_t period = static_cast<int64_t>(frequency / static_cast<uint64_t>(hz));
    const int64_t now = static_cast<int64_t>(mk_perf_counter());
    int64_t next = s_next_release.load(kRelaxed);
    const int64_t apart = now - next;
    // The first call finds the deadline 0, normally far in the past, and so releases at once. The
    // other side matters when the rate rises: a deadline made at 30 per second can lie 333,333
    // ticks ahead, which is over four periods of 10,000 at 1000 per second.
    const bool drifted = apart > kDriftPeriods * period || apart < -kDriftPeriods * period;
    if (!drifted && now < next) return;
    // Adding to the old deadline keeps the average rate, since a sleep that comes late doesn't
    // push later frames back. From 500 per second up, and after a drift, the period counts from
    // now.
    const int64_t following = drifted || hz >= kFromNowHz ? now + period : next + period;
    // Two threads sleeping at once take one deadline once.
    if (!s_next_release.compare_exchange_strong(next, following, kRelaxed)) return;
    store_guest32(render::vblank_count, kReleaseBlanks);
}

// Calls and calls soon after a HUD draw, reported every 2 s (MK_HUDCOUNT).
void count_hud(uint32_t screen) {
    if (!switch_set(s_hudcount, "MK_HUDCOUNT")) return;
    s_hud_waits.fetch_add(1, kRelaxed);
    const uint64_t drawn = __atomic_load_n(&mk_hud_drawn_ms, __ATOMIC_RELAXED);
    // The subtraction is unsigned, so a draw time later than the tick gives a huge difference and
    // isn't counted as recent.
    if (mk_sim_tick() - drawn <= kHudLatelyMs) s_hud_lately.fetch_add(1, kRelaxed);
    const uint64_t now = mk_tick_ms();
    uint64_t since = s_hud_since.load(kRelaxed);
    if (since == 0) {
        s_hud_since.store(now, kRelaxed);
        return;
    }
    // The thread that wins the exchange prints and empties both counters; the loser's call is
    // already counted and goes on.
    if (now - since < kHudReportMs || !s_hud_since.compare_exchange_strong(since, now, kRelaxed)) return;
    mk_dbg("[HUDCOUNT] screen %u: %d waits, %d with the HUD drawn lately, flag %u\n", screen,
           s_hud_waits.exchange(0, kRelaxed), s_hud_lately.exchange(0, kRelaxed), load_guest8(render::half_rate_on));
}

// --- the developer scans (argument-1 callbacks in play) ------------------------

constexpr uint32_t kScanLow = 0x00010000, kScanHigh = 0x03FF0000;
// At 8 bytes a candidate this list takes 32 MB, so it is allocated only when the scan really
// starts.
constexpr uint32_t kMaxCandidates = 4194304;
constexpr uint32_t kScanFromFrame = 150;
constexpr float kScanKinds[4] = {1.0f, 1000.0f, 30.0f, 60.0f};
constexpr uint32_t kMaxWatched = 8;
constexpr float kMaxFrameSeconds = 0.1f, kWatchStepSeconds = 2.0f;

struct DeltaCandidate {
    uint32_t address;
    int kind;  // 1..4: the divisor of kScanKinds it matched with
};

struct DeltaScan {
    int on = -1;  // MK_DTSCAN=2; -1 not read yet
    float last_seconds = 0.0f;
    uint32_t frames = 0;
    DeltaCandidate* candidates = nullptr;
    uint32_t count = 0;
};
DeltaScan s_dtscan;

struct WatchList {
    bool read = false;
    uint32_t count = 0;
    uint32_t address[kMaxWatched];
    float last_clock = 0.0f;
};
WatchList s_watch;

bool matches(float value, int kind, float d) {
    const float per = value / kScanKinds[kind - 1];
    return per > 0.97f * d && per < 1.03f * d;
}

// Collects each word in the scanned range that looks like the current frame time; dtscan_narrow
// then keeps only those that go on matching. Without memory the scan switches itself off, so
// narrowing never runs on a null list.
void dtscan_first(float d) {
    s_dtscan.candidates = new (std::nothrow) DeltaCandidate[kMaxCandidates];
    if (!s_dtscan.candidates) {
        mk_dbg("[DTSCAN] no memory for the candidates: the scan is off\n");
        s_dtscan.on = 0;
        return;
    }
    uint32_t n = 0;
    for (uint32_t page = kScanLow; page < kScanHigh && n < kMaxCandidates; page += 0x1000) {
        // Whole pages: an unmapped one is passed over.
        if (!xbox_IsMappedWord(page)) continue;
        for (uint32_t at = page; at < page + 0x1000 && n < kMaxCandidates; at += 4) {
            const float f = rdf(at);
            for (int kind = 1; kind <= 4; kind++) {
                if (matches(f, kind, d)) {
                    s_dtscan.candidates[n++] = {at, kind};
                    break;
                }
            }
        }
    }
    s_dtscan.count = n;
    mk_dbg("[DTSCAN] dt %.5f: %u candidates\n", d, n);
}

void dtscan_narrow(float d) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s_dtscan.count; i++) {
        const DeltaCandidate c = s_dtscan.candidates[i];
        // Survivors are moved to the front of the same array. kept never passes i, so no unread
        // entry is overwritten. The kind found first must match again, not just one of the four.
        if (xbox_IsMappedWord(c.address) && matches(rdf(c.address), c.kind, d)) s_dtscan.candidates[kept++] = c;
    }
    s_dtscan.count = kept;
    // Prints every 20th counted frame, or on each one once nine or fewer remain.
    if (s_dtscan.frames % 20 != 0 && kept > 9) return;
    char line[512];
    int used = snprintf(line, sizeof line, "[DTSCAN] dt %.5f: %u left", d, kept);
    for (uint32_t i = 0; i < kept && i < 10; i++) {
        const DeltaCandidate c = s_dtscan.candidates[i];
        // snprintf returns the length it wanted, so used is a valid offset only while everything
        // fits. Ten entries of about 26 characters stay well inside the 512.
        used += snprintf(line + used, sizeof line - used, " %08X(%d)=%g", c.address, c.kind, rdf(c.address));
    }
    mk_dbg("%s\n", line);
}

void dtscan(float seconds) {
    if (s_dtscan.on < 0) {
        const char* v = mk_getenv("MK_DTSCAN");
        s_dtscan.on = v && atoi(v) == 2;
    }
    if (!s_dtscan.on) return;
    const float before = s_dtscan.last_seconds;
    s_dtscan.last_seconds = seconds;
    // Skips the first reading, a clock that stood still or went back, and steps over 0.1 s. Such
    // calls don't count as frames either.
    if (before == 0.0f || !(seconds > before) || seconds - before > kMaxFrameSeconds) return;
    const float d = seconds - before;
    if (++s_dtscan.frames < kScanFromFrame) return;
    if (s_dtscan.frames == kScanFromFrame)
        dtscan_first(d);
    else
        dtscan_narrow(d);
}

// Reads up to eight hexadecimal addresses separated by commas, such as "4B8B9C,4AD050". The list
// ends at the first text that is no number, or after a number not followed by a comma.
void read_watch_list() {
    s_watch.read = true;
    const char* text = mk_getenv("MK_WATCH");
    while (text && *text && s_watch.count < kMaxWatched) {
        char* end = nullptr;
        const unsigned long v = strtoul(text, &end, 16);
        if (end == text) break;
        s_watch.address[s_watch.count++] = static_cast<uint32_t>(v);
        text = *end == ',' ? end + 1 : nullptr;
    }
}

// The watched words whenever the clock went back or 2 s on; a word whose
// address is not mapped shows as question marks instead of faulting.
void watch(float seconds) {
    if (!s_watch.read) read_watch_list();
    if (s_watch.count == 0) return;
    // The last clock starts at 0, so the first line comes at 2 s. The test for a smaller clock
    // prints at once when the game time starts over.
    if (!(seconds < s_watch.last_clock || seconds - s_watch.last_clock >= kWatchStepSeconds)) return;
    s_watch.last_clock = seconds;
    char line[256];
    // Eight entries take at most 160 characters, which fits in the line together with the clock.
    int used = snprintf(line, sizeof line, "[WATCH] clock %.3f", seconds);
    for (uint32_t i = 0; i < s_watch.count; i++) {
        const uint32_t a = s_watch.address[i];
        if (xbox_IsMappedWord(a))
            used += snprintf(line + used, sizeof line - used, " %08X=%u", a, rd32(a));
        else
            used += snprintf(line + used, sizeof line - used, " %08X=????????", a);
    }
    mk_dbg("%s\n", line);
}

void developer_scans() {
    if (screen_id() != kScreenPlay) return;
    const float seconds = rdf(kTotalSeconds);
    dtscan(seconds);
    watch(seconds);
}

}  // namespace

void mk_fps_init() {
    set_presenter_cap(60);
    int mode = 0;
    const char* fps = mk_getenv("MK_FPS");
    // Only the first character is looked at here, so the numeric branch below never sees a text
    // that begins with 6.
    if (fps && fps[0] == '6') {
        mode = 1;
    } else if (fps && fps[0] && strchr("RUru", fps[0])) {
        mode = 2;
        const int cap = mk_fps_cap.load(kRelaxed);
        set_presenter_cap(cap > 0 ? cap : kUnlockedHz);
    } else if (fps) {
        const int n = atoi(fps);
        if (n > 60) {
            mode = 2;
            // A number above 60 becomes the cap only when the overlay's list has it: 144 gives a
            // cap of 144, while 80 gives cap 0, which is unlocked. Numbers up to 60 that reach
            // this branch, such as 30, leave mode 0.
            int cap = 0;
            for (int listed : kFpsList)
                if (listed > 60 && listed == n) cap = n;
            mk_fps_cap.store(cap, kRelaxed);
            set_presenter_cap(cap > 0 ? cap : kUnlockedHz);
        }
    }
    mk_fps_mode.store(mode, kRelaxed);
    if (mode != 0)
        mk_dbg("  [FPS] experimental frame-rate mode: %s (cap %d)\n", mode == 1 ? "60" : "unlocked",
               mk_fps_cap.load(kRelaxed));
    vavodo_hook_set(xbox_guest_delay_hook, &mk_delay_hook);
    if (!mk_getenv("MK_NO_HOLD2")) vavodo_hook_set(xbox_pb_callback_hook, &mk_pb_callback_hook);
    xbox_GfxSetFpsHandler(mk_fps_set);
}

void mk_fps_set(int index) {
    if (index < 0 || index >= kFpsChoices) index = 0;
    const int mode = index == 0 ? 0 : index == 1 ? 1 : 2;
    // Index 11 holds 0 in the list, so it gives mode 2 without a cap and the presenter gets 1000.
    // Index 5 gives 100 for both.
    const int cap = index < 2 ? 0 : kFpsList[index];
    mk_fps_cap.store(cap, kRelaxed);
    set_presenter_cap(index < 2 ? 60 : cap > 0 ? cap : kUnlockedHz);
    const int before = mk_fps_mode.exchange(mode, kRelaxed);
    // Leaving 60 gives the game its two-blank wait back.
    if (before == 1 && mode != 1) store_guest8(render::half_rate_on, 1);
    if (mode == 2 && cap > 0)
        mk_dbg("  [FPS] frame-rate mode now up to %d fps\n", cap);
    else
        mk_dbg("  [FPS] frame-rate mode now %s\n", mode == 1 ? "60" : mode == 2 ? "unlocked" : "30");
}

// Runs on whichever guest thread is about to sleep, so it must stay short and return without
// waiting. The watchdogs and the screen note come before the mode test because they also serve
// mode 0.
void mk_delay_hook(uint32_t, uint32_t, uint32_t) {
    const uint32_t site = wait_site_on_stack();
    xbox_PerfWaitNote(site != 0);
    if (switch_set(s_no_gpudog, "MK_NO_GPUDOG")) {
        watch_waits(PacingWait::None);
    } else {
        // The return address alone isn't enough: a wait counts as pending only while its flag
        // still lacks the awaited value.
        PacingWait wait = PacingWait::None;
        if (site == kFlushWaitSite && load_guest32(render::pb_callback_context) != kRenderStageFlushed)
            wait = PacingWait::Flush;
        else if (site == kFrameWaitSite && load_guest8(render::gpu_frame_busy) != 0)
            wait = PacingWait::Frame;
        watch_waits(wait);
    }
    const uint32_t screen = screen_id();
    note_screen(screen);
    // On the fast clock a blank wait has its blank at once.
    if ((site == kTwoBlankSite || site == kOneBlankSite) && __atomic_load_n(&xbox_unpaced_frames, __ATOMIC_RELAXED))
        xbox_VblankAsk();
    const int mode = mk_fps_mode.load(kRelaxed);
    if (mode == 0) return;
    // In mode 2 a movie simply gets no release, which leaves the wait to the game's own blanks.
    if (xbox_MoviePlaying()) {
        // Movies keep their 30 frames per second.
        if (mode == 1) store_guest8(render::half_rate_on, 1);
        return;
    }
    // Written again on every sleep, so 60 comes back by itself after a movie has set the flag to
    // 1.
    if (mode == 1)
        store_guest8(render::half_rate_on, 0);
    else
        release_on_deadline(screen);
    count_hud(screen);
}

void mk_pb_callback_hook(uint32_t routine, uint32_t argument) {
    if (routine != kGameCallback) return;
    if (argument == 1) developer_scans();
    const uint32_t n = __atomic_load_n(&mk_cb_n, __ATOMIC_RELAXED);
    // The entry is written before the count goes up, so the newest entry is complete when the
    // count names it. The count may wrap, since 2^32 is a multiple of 8.
    __atomic_store_n(&mk_cb_last[n % 8], argument, __ATOMIC_RELAXED);
    __atomic_store_n(&mk_cb_n, n + 1, __ATOMIC_RELAXED);
    const uint64_t now = mk_tick_ms();
    const uint32_t flips = __atomic_load_n(&g_nv2a_flips, __ATOMIC_RELAXED);
    if (argument == kRenderStageFlushed) {
        s_hold.deadline.store(now + kHoldMs, kRelaxed);
        s_hold.flips.store(flips + kHoldFlips, kRelaxed);
        return;
    }
    const uint64_t deadline = s_hold.deadline.load(kRelaxed);
    if (deadline == 0) return;
    // The signed difference stays right when the flip counter wraps: a target of 1 set at
    // 0xFFFFFFFF gives -1 at flip 0, so the hold goes on.
    if (now < deadline || static_cast<int32_t>(flips - s_hold.flips.load(kRelaxed)) < 0) {
        store_guest32(render::pb_callback_context, kRenderStageFlushed);
        return;
    }
    // Over: ended here, so that the flip difference, which wraps after 2^31
    // frames, never starts it again.
    s_hold.deadline.store(0, kRelaxed);
}

void frame_pacing_reset_for_tests() {
    mk_fps_mode.store(0);
    mk_fps_cap.store(0);
    for (uint32_t& w : mk_cb_last) w = 0;
    mk_cb_n = 0;
    s_flush_dog.start.store(0);
    s_frame_dog.start.store(0);
    s_hold.deadline.store(0);
    s_hold.flips.store(0);
    s_next_release.store(0);
    s_perf_frequency.store(0);
    s_last_screen.store(0);
    s_hud_waits.store(0);
    s_hud_lately.store(0);
    s_hud_since.store(0);
    for (std::atomic<int>* s : {&s_no_gpudog, &s_fps_cap_env, &s_fe_cap, &s_hudcount}) s->store(-1);
    // Freed before the struct is replaced, which would lose the pointer; deleting a null one is
    // harmless.
    delete[] s_dtscan.candidates;
    s_dtscan = DeltaScan{};
    s_watch = WatchList{};
    set_presenter_cap(0);
    __atomic_store_n(&xbox_frontend_hint, 0, __ATOMIC_RELAXED);
}
