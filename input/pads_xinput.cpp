// XInput: a poll thread mirrors the watched slots every 2 ms, a rumble
// thread sends the wanted rumble when it changes, and reads copy a mirror.
#include <cstring>

#include "input/pads_internal.h"
#include "input/usb_gamepad.h"
#include "input/usb_thread.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/env.h"

plat_xinput_get_state_fn p_XInputGetState;
plat_xinput_set_state_fn p_XInputSetState;

namespace {

std::mutex s_xi_lock;  // mirrors and wanted rumble
// A slot is watched from its first xi_read on, so the poll thread does not ask about slots nobody
// reads. The second array holds whether the last poll got an answer.
std::atomic<uint32_t> s_xi_watch[4], s_xi_conn[4];
host_pad_state s_xi_pad[4];
// Time of each slot's last successful poll, by which xi_read judges how old the mirror is.
uint64_t s_xi_ok[4];
uint32_t s_xi_rum_want[4];
hs_object* s_xi_rum_ev;
std::atomic<int> s_xi_state;
std::atomic<uint32_t> s_xi_beat;

std::mutex s_once_lock;  // the one-time load and start
int s_loaded;            // 0 not tried, 1 found, -1 none
bool s_started;

// Poll thread's once-a-second work.
uint64_t s_second, s_padlog_at;
bool s_said_silence;
// Read path's "not answered" line, at most once every 10 s.
std::atomic<uint64_t> s_stale_said;
std::atomic<bool> s_stale_ever;
// Rumble thread: the last value each slot took.
uint32_t s_rum_sent[4];
bool s_rum_ever[4];
int s_slow_lines;

void poll_thread() {
    uint32_t generation = s_pads_generation.load();
    while (s_pads_generation.load() == generation) {
        xi_poll_pass();
        hs_sleep(2, false);
    }
}

void rumble_thread() {
    uint32_t generation = s_pads_generation.load();
    while (s_pads_generation.load() == generation) {
        // The wait also ends without a signal. That lets the pass pick up zeros from
        // xi_clear_rumble, which signals nothing, and retry a slot whose last call failed.
        hs_wait(s_xi_rum_ev, 250, false);
        xi_rumble_pass();
    }
}

}  // namespace

bool xi_load() {
    std::lock_guard<std::mutex> hold(s_once_lock);
    if (s_loaded) return s_loaded > 0;
    // Stays like this if no library fits, so later scans do not search again.
    s_loaded = -1;
    static const char* const kNames[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
    for (const char* name : kNames) {
        plat_library* lib = g_pads_os.open_system(name);
        if (!lib) continue;
        void* get = g_pads_os.symbol(lib, "XInputGetState");
        void* set = g_pads_os.symbol(lib, "XInputSetState");
        // A library without the read function is passed over for the next name. One without
        // XInputSetState is accepted: its controllers can be read but not rumbled.
        if (!get) continue;
        p_XInputGetState = reinterpret_cast<plat_xinput_get_state_fn>(get);
        p_XInputSetState = reinterpret_cast<plat_xinput_set_state_fn>(set);
        mk_dbg("  [INPUT] using %s\n", name);
        s_loaded = 1;
        break;
    }
    return s_loaded > 0;
}

void xi_start() {
    {
        std::lock_guard<std::mutex> hold(s_once_lock);
        if (s_started) return;
        // Set inside the lock, which is then released before xi_load, because xi_load takes the
        // same non-recursive mutex and would deadlock.
        s_started = true;
    }
    xi_load();
    // Made before the threads that use it. Without an event there is no rumble thread, but polling
    // still works.
    if (!s_xi_rum_ev) s_xi_rum_ev = hs_event_create(false, false);
    g_pads_os.start_thread(poll_thread, 64 * 1024, 1);
    if (s_xi_rum_ev) g_pads_os.start_thread(rumble_thread, 64 * 1024, 0);
    s_xi_state.store(1);
}

void xi_poll_pass() {
    for (uint32_t slot = 0; slot < 4; slot++) {
        if (!s_xi_watch[slot].load()) continue;
        plat_xinput_state xs{};
        bool ok = p_XInputGetState && p_XInputGetState(slot, &xs) == 0;
        // On failure the old state and its time stay as they were; only the connected mark below
        // drops.
        if (ok) {
            std::lock_guard<std::mutex> hold(s_xi_lock);
            s_xi_pad[slot] = {xs.buttons, xs.lt, xs.rt, xs.lx, xs.ly, xs.rx, xs.ry, xs.packet};
            s_xi_ok[slot] = mk_tick_ms();
        }
        // Stored after the mirror, so a reader that sees 1 finds a state already copied.
        s_xi_conn[slot].store(ok ? 1 : 0);
    }
    s_xi_beat++;
    uint64_t now = mk_tick_ms();
    // What follows is reporting, done at most once a second although the pass runs every 2 ms.
    if (now - s_second < 1000) return;
    s_second = now;
    uint32_t last = __atomic_load_n(&g_usb_report_ms, __ATOMIC_RELAXED);
    // The difference is taken in 32 bits, so it survives the counter's wrap: a last report at
    // 0xFFFFFFF0 and a clock of 0x10 give 32 ms. Read as signed, a stamp 1 ms ahead of now gives
    // -1 rather than a huge age. No report yet also gives -1.
    long age = last ? static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(now) - last)) : -1;
    if (s_xi_watch[0].load() && now - s_padlog_at >= 10000) {
        s_padlog_at = now;
        host_pad_state p;
        {
            std::lock_guard<std::mutex> hold(s_xi_lock);
            p = s_xi_pad[0];
        }
        mk_dbg("  [INPUT] pad: buttons %04X LT %u RT %u left %d,%d right %d,%d; last report %ld ms ago\n", p.buttons,
               p.lt, p.rt, p.lx, p.ly, p.rx, p.ry, age);
    }
    if (last && age > 3000) {
        // One line for each silence; a new report arms it again.
        if (!s_said_silence)
            mk_dbg("  [INPUT] no pad report has gone to the game for %lu ms (USB thread at step %d)\n",
                   static_cast<unsigned long>(age), static_cast<int>(g_ohci_phase));
        s_said_silence = true;
    } else {
        s_said_silence = false;
    }
}

// Sends each slot's wanted value if it differs from the last one the slot accepted.
void xi_rumble_pass() {
    for (uint32_t slot = 0; slot < 4; slot++) {
        uint32_t want;
        {
            std::lock_guard<std::mutex> hold(s_xi_lock);
            want = s_xi_rum_want[slot];
        }
        if (s_rum_ever[slot] && s_rum_sent[slot] == want) continue;
        // A slot never rumbled, not wanted and not read gets no call. A watched one gets a single
        // zero, which puts its motors in a known state.
        if (!s_rum_ever[slot] && !want && !s_xi_watch[slot].load()) continue;
        if (!p_XInputSetState) continue;
        // The low half is the left motor: 0x80004000 gives left 0x4000 and right 0x8000.
        plat_xinput_vibration v{static_cast<uint16_t>(want), static_cast<uint16_t>(want >> 16)};
        uint64_t t0 = mk_tick_ms();
        // Called with no lock held, because it can be slow and would otherwise hold up polls and
        // reads.
        uint32_t rc = p_XInputSetState(slot, &v);
        uint64_t took = mk_tick_ms() - t0;
        if (took > 100 && s_slow_lines < 5) {
            s_slow_lines++;
            mk_dbg("  [INPUT] XInputSetState (rumble) took %lu ms on slot %lu\n", static_cast<unsigned long>(took),
                   static_cast<unsigned long>(slot));
        }
        // A refused value is not recorded, so the next pass tries it again.
        if (rc == 0) {
            s_rum_ever[slot] = true;
            s_rum_sent[slot] = want;
        }
    }
}

void xi_want_rumble(uint32_t slot, uint32_t value) {
    if (slot >= 4) return;
    {
        std::lock_guard<std::mutex> hold(s_xi_lock);
        s_xi_rum_want[slot] = value;
    }
    // Signalled after the value is stored, so the woken thread finds it.
    if (s_xi_rum_ev) hs_event_set(s_xi_rum_ev);
}

void xi_clear_rumble() {
    std::lock_guard<std::mutex> hold(s_xi_lock);
    for (uint32_t& w : s_xi_rum_want) w = 0;
}

// Devices 0 to 3.
uint32_t xi_read(uint32_t slot, host_pad_state* out) {
    xi_start();
    // The first read of a slot only starts the watching: it gives XPAD_NOT_CONNECTED until the
    // poll thread has reached the slot.
    s_xi_watch[slot].store(1);
    if (!s_xi_conn[slot].load()) return XPAD_NOT_CONNECTED;
    host_pad_state p;
    uint64_t stamp;
    {
        std::lock_guard<std::mutex> hold(s_xi_lock);
        p = s_xi_pad[slot];
        stamp = s_xi_ok[slot];
    }
    uint64_t now = mk_tick_ms();
    // A mirror up to 250 ms old is still taken as current, which covers many missed 2 ms polls.
    if (now - stamp <= 250) {
        *out = p;
        return 0;
    }
    // A stalled poll: the controller rests rather than disappearing.
    *out = {};
    // The time serves as packet number, so a caller comparing packets notices the change to rest.
    out->packet = static_cast<uint32_t>(now);
    uint64_t said = s_stale_said.load();
    // The exchange succeeds for one of several readers arriving together, so a stall is logged
    // once. The separate flag lets the first line out even when the clock is still below 10 s.
    if ((!s_stale_ever.load() || now - said >= 10000) && s_stale_said.compare_exchange_strong(said, now)) {
        s_stale_ever.store(true);
        mk_dbg("  [INPUT] XInput has not answered for %lu ms (slot %lu); controller read as at rest\n",
               static_cast<unsigned long>(now - stamp), static_cast<unsigned long>(slot));
    }
    return 0;
}

void pads_xinput_reset() {
    // This lock comes before s_xi_lock; keep that order wherever both are held.
    std::lock_guard<std::mutex> once(s_once_lock);
    std::lock_guard<std::mutex> hold(s_xi_lock);
    p_XInputGetState = nullptr;
    p_XInputSetState = nullptr;
    for (int i = 0; i < 4; i++) {
        s_xi_watch[i].store(0);
        s_xi_conn[i].store(0);
        s_xi_pad[i] = {};
        s_xi_ok[i] = 0;
        s_xi_rum_want[i] = 0;
        s_rum_sent[i] = 0;
        s_rum_ever[i] = false;
    }
    // The event stays: a rumble thread of an earlier test may still wait on it.
    s_xi_state.store(0);
    s_xi_beat.store(0);
    s_loaded = 0;
    s_started = false;
    s_second = s_padlog_at = 0;
    s_said_silence = false;
    s_stale_said.store(0);
    s_stale_ever.store(false);
    s_slow_lines = 0;
}
