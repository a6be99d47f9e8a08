// The audio frame thread: 1500 frames of 32 samples per second, paced to
// real time or to the output queue, and the DSP stage that turns the mix
// bins into the 256-frame output period.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/apu.h"
#include "audio/apu_switches.h"
#include "platform/audio_out.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/service_threads.h"

std::atomic<uint32_t> g_apu_feheld;

namespace {

// One output period in microseconds: 256 frames at 48000 per second.
constexpr int64_t kPeriodUs = 5333;

void wait_on_work(MCPXAPUState* s, std::unique_lock<std::recursive_mutex>& hold, uint32_t ms) {
    s->work.wait_for(hold, std::chrono::milliseconds(ms));
}

void sleep_host(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Pacing statics.
int s_cushion = -1;
uint32_t s_starved;
int64_t s_last_report;

// Reads the setting once; -1 marks it unread. Unset gives 5 periods, "20" is capped to 14, and
// anything below 1 becomes 0, which turns off pacing by queue length.
int cushion() {
    if (s_cushion < 0) {
        const char* v = mk_getenv("VAVODO_AUDIO_CUSHION");
        s_cushion = v ? std::min(atoi(v), 14) : 5;
        if (s_cushion < 1) s_cushion = 0;
    }
    return s_cushion;
}

// Paces one output period. While the device's queue is shorter than the cushion it returns at once
// so that the queue fills; otherwise it waits for the deadline.
void throttle(MCPXAPUState* s, std::unique_lock<std::recursive_mutex>& hold) {
    int64_t now = apu_host_us();
    // More than 100 ms late, the schedule restarts from now, so a long stall is not followed by a
    // burst of some 18 catch-up periods.
    if (s->next_deadline_us == 0 || now - s->next_deadline_us > 100000) s->next_deadline_us = now;
    if (s_last_report == 0) s_last_report = now;
    int c = cushion();
    int q = (c > 0 && xa2_is_active()) ? xa2_queued_periods() : -1;
    if (q >= 0 && q < c) {
        // An empty queue within the first 200 frames of a counting window is not taken as
        // starvation.
        if (q == 0 && s->frames_this_second > 200) s_starved++;
        if (now - s_last_report > 30000000 && s_starved) {
            fprintf(stderr, "[APU] the sound output ran dry %u time(s) (refilled)\n", s_starved);
            s_last_report = now;
            s_starved = 0;
        }
        s->next_deadline_us = now + kPeriodUs;
        return;
    }
    if (!s->paused) {
        now = apu_host_us();
        // Waits in whole milliseconds and looks at the clock again, since a work signal can end a
        // wait early. The unwaited rest, such as 333 of 5333 us, does not build up because the
        // deadline moves by the exact period.
        while (s->next_deadline_us - now >= 1000) {
            g_apu_wait_ms(s, hold, static_cast<uint32_t>((s->next_deadline_us - now) / 1000));
            now = apu_host_us();
            if (s->paused || s->exiting) break;
        }
    }
    s->next_deadline_us += kPeriodUs;
}

// Doorbells the title rings at the DSP: acknowledged by clearing them.
int s_doorbell_shown[8];

void dsp_ack_frame() {
    const apu_switch_set& w = apu_switches();
    for (int i = 0; i < w.dsp_ack_n; i++) {
        uint32_t word = rd32(w.dsp_ack[i]);
        if (!word) continue;
        if (s_doorbell_shown[i] < 3) {
            s_doorbell_shown[i]++;
            fprintf(stderr, "[APU] DSP doorbell 0x%08X: command 0x%08X acknowledged\n", w.dsp_ack[i], word);
        }
        wr32(w.dsp_ack[i], 0);
    }
}

// Runs one frame in a fixed order: voices into bins, bins into the period, the period to the
// output, then the interrupt line. The bins must start at zero because the voices add to them.
void full_frame(MCPXAPUState* s) {
    int64_t now = apu_host_ms();
    if (now - s->window_start_ms >= 1000) {
        s->window_start_ms = now;
        s->frames_this_second = 1;
    } else {
        s->frames_this_second++;
    }
    float bins[APU_BINS][APU_FRAME_SAMPLES] = {};
    mcpx_apu_vp_frame(s, bins);
    mcpx_apu_dsp_frame(s, bins);
    mcpx_apu_monitor_frame(s);
    // The request is cleared before it is served, so one raised during the update is kept for the
    // next full frame.
    if (s->irq_update_pending.exchange(0)) {
        if (s->regs[APU_FECTL].load() & 0xE0) s->regs[APU_ISTS].fetch_or(0x10);
        apu_update_irq(s);
    }
}

}  // namespace

void (*g_apu_wait_ms)(MCPXAPUState*, std::unique_lock<std::recursive_mutex>&, uint32_t) = wait_on_work;
void (*g_apu_sleep_ms)(uint32_t) = sleep_host;

int64_t apu_host_us() {
    uint64_t c = mk_perf_counter(), f = mk_perf_frequency();
    // Whole seconds and the remainder are scaled apart to keep the product within 64 bits. At 10
    // MHz, 25,000,003 ticks give 2,000,000 + 500,000 us; multiplying the full count would overflow
    // after about 21 days.
    return static_cast<int64_t>((c / f) * 1000000 + ((c % f) * 1000000) / f);
}

int64_t apu_host_ms() {
    uint64_t c = mk_perf_counter(), f = mk_perf_frequency();
    return static_cast<int64_t>((c / f) * 1000 + ((c % f) * 1000) / f);
}

void apu_throttle_reset_for_tests() {
    s_cushion = -1;
    s_starved = 0;
    s_last_report = 0;
    for (int& n : s_doorbell_shown) n = 0;
}

void mcpx_apu_dsp_frame(MCPXAPUState* s, float bins[APU_BINS][APU_FRAME_SAMPLES]) {
    dsp_ack_frame();
    bool all = apu_switches().mixdown_all;
    // Eight frames of 32 fill the period in turn: frame counter 11 writes from index 96.
    int slot = static_cast<int>(s->frame_counter % 8) * APU_FRAME_SAMPLES;
    for (int k = 0; k < APU_FRAME_SAMPLES; k++) {
        float left, right;
        if (all) {
            left = right = 0.0f;
            // Even bins go left and odd bins right; without the switch only the first pair is
            // heard.
            for (int b = 0; b < APU_BINS; b += 2) {
                left += bins[b][k];
                right += bins[b + 1][k];
            }
        } else {
            left = bins[0][k];
            right = bins[1][k];
        }
        // Clamping comes first because converting an out-of-range float to int16_t is undefined.
        s->period[slot + k][0] = static_cast<int16_t>(std::clamp(left, -1.0f, 1.0f) * 32767.0f);
        s->period[slot + k][1] = static_cast<int16_t>(std::clamp(right, -1.0f, 1.0f) * 32767.0f);
    }
}

bool apu_frame_pass(MCPXAPUState* s, std::unique_lock<std::recursive_mutex>& hold) {
    // Sleeps only while paused with no host mixer voice playing. The idle flag and its signal tell
    // waiters such as start-up that the thread has settled; the wait itself releases the lock.
    while (!s->exiting && s->paused && g_mixer_active_count.load() == 0) {
        s->idle = 1;
        s->idle_cond.notify_all();
        s->work.wait(hold);
        s->idle = 0;
    }
    if (s->exiting) return false;
    if ((s->frame_counter & 7) == 0) throttle(s, hold);
    // Checked again because throttle may have released the lock while waiting.
    if (s->exiting) return false;
    uint32_t sectl = s->regs[APU_SECTL].load(), fectl = s->regs[APU_FECTL].load();
    // With both of these setup-engine bits clear nothing is mixed, but the output is still
    // serviced.
    if (!(sectl & 0x18)) {
        mcpx_apu_monitor_frame(s);
    } else {
        bool held = (fectl & 0xE0) != 0;
        if (held) g_apu_feheld.fetch_add(1, std::memory_order_relaxed);
        if (held && apu_switches().hold_skip)
            mcpx_apu_monitor_frame(s);
        else
            full_frame(s);
    }
    // Also advanced when mixing was skipped, so throttle keeps running once per eight passes.
    s->frame_counter++;
    return true;
}

void mcpx_apu_frame_thread(MCPXAPUState* s) {
    plat_audio_thread_priority();
    xbox_UnpinServiceThread();
    std::unique_lock<std::recursive_mutex> hold(s->lock);
    while (apu_frame_pass(s, hold)) {
        // Between frames produced back to back (cushion fill, catching up)
        // guest threads waiting for the lock get their turn.
        hold.unlock();
        hold.lock();
    }
}

namespace {

void apu_request_exit(void* state) {
    auto* s = static_cast<MCPXAPUState*>(state);
    // Setting the flag under the lock means the frame thread cannot test it, miss the signal and
    // then sleep.
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    s->exiting = 1;
    s->work.notify_all();
}

}  // namespace

// Publishes the record before the frame thread starts, and returns once that thread has reported
// itself idle.
void* mcpx_apu_init_standalone(uintptr_t memory_base) {
    auto* base = reinterpret_cast<uint8_t*>(memory_base);
    MCPXAPUState* s = apu_state_create(base);
    if (!s) {
        fprintf(stderr, "[APU] Failed to allocate MCPXAPUState\n");
        return nullptr;
    }
    apu_state_publish(s);
    s->paused = 1;
    std::unique_lock<std::recursive_mutex> hold(s->lock);
    fprintf(stderr, "[APU] DSP GP/EP initialized (STUBBED - passthrough mode)\n");
    apu_mixer_setup();
    mcpx_apu_monitor_init(s);
    runtime_thread_start(
        s->frame_thread, "audio frame thread",
        [](void* state) { mcpx_apu_frame_thread(static_cast<MCPXAPUState*>(state)); }, s, apu_request_exit);
    s->paused = 1;
    s->work.notify_all();
    // The new thread blocks on the lock held here until this wait releases it. The predicate
    // covers an idle signal sent before the wait wakes.
    s->idle_cond.wait(hold, [&] { return s->idle != 0; });
    hold.unlock();
    fprintf(stderr, "[APU] MCPX APU initialized (standalone)\n");
    fprintf(stderr, "[APU]   RAM pointer: %p\n", static_cast<void*>(base));
    fprintf(stderr, "[APU]   MMIO base: 0xFE800000 (512KB)\n");
    fprintf(stderr, "[APU]   VP: %d max voices, %d samples/frame\n", 256, 32);
    return s;
}

void apu_shutdown_for_tests(MCPXAPUState* s) {
    if (!s) return;
    // The exit request wakes the thread from an idle or pacing wait so that it can finish.
    apu_request_exit(s);
    // A frame thread that does not stop keeps its state.
    if (runtime_thread_stop(s->frame_thread)) apu_state_destroy(s);
}
