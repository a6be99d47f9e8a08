// The processor's output periods on their way to the host: the raw dump,
// the modifications' post-mix hook, muting, the host mixer, and the queue
// device (XAudio2) kept alive across device errors, or waveOut.
#include <cstdio>
#include <cstring>

#include "audio/apu.h"
#include "platform/audio_out.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

std::atomic<uint32_t> g_apu_periods;
std::atomic<uint32_t> g_waveout_dropped;
std::atomic<uint32_t> g_xa2_rebuilds;
void (*xbox_apu_post_mix)(int16_t* frames, int count);
std::atomic<int> g_audio_muted;

namespace {

// Buffers are sent with one period of 256 frames each, so a full queue of 16 holds 4096 frames,
// about 85 ms at 48000 Hz.
constexpr int kXa2Buffers = 16;
constexpr uint32_t kXa2BufferFrames = 1024;
constexpr int kPeriodFrames = 256;

enum output_kind { OUT_NONE, OUT_XA2, OUT_WAVE };

plat_audio_device* s_test_device;
plat_wave_device* s_test_wave;

plat_audio_device* device() {
    return s_test_device ? s_test_device : plat_audio_queue_device();
}
plat_wave_device* wave() {
    return s_test_wave ? s_test_wave : plat_audio_wave_device();
}

// The output picked at start. It stays OUT_XA2 while that device is down, which is how
// mcpx_apu_monitor_frame knows to try it again.
output_kind s_chosen = OUT_NONE;

int16_t g_xa2_bufs[kXa2Buffers][kXa2BufferFrames][2];
int g_xa2_next_buf;
int g_xa2_initialized;
// Counts submitted buffers, not sample frames.
int g_xa2_frames_written;
// When the queue was first seen full; 0 means it is not full, so a clock reading of 0 is stored as
// 1.
uint64_t g_xa2_full_since;
std::atomic<uint32_t> g_xa2_critical;
uint64_t g_xa2_last_rebuild;
bool s_library_shown;

struct waveout_state {
    int next = 0;
    int up = 0;
    uint32_t written = 0;
} g_waveout;
int16_t s_wave_frames[PLAT_WAVE_FRAMES][2];
uint32_t s_drop_lines;

FILE* s_dump;
bool s_dump_tried;

void on_critical(uint32_t error) {
    // Only records the error; the restart happens at the next xa2_submit_samples. A code of 0
    // becomes 1, since 0 stands for no error.
    g_xa2_critical.exchange(error ? error : 1);
}

void dump_period(const int16_t (*period)[2]) {
    if (!s_dump_tried) {
        s_dump_tried = true;
        const char* path = mk_getenv("VAVODO_AUDIO_DUMP");
        if (path && *path) s_dump = fopen(path, "wb");
    }
    if (!s_dump) return;
    // A stereo 16-bit frame is 4 bytes, so each period adds 1024 bytes. Flushing each time keeps
    // the file up to date if the process is killed.
    fwrite(period, 4, kPeriodFrames, s_dump);
    fflush(s_dump);
}

// One period through the four waveOut buffers: they carry the host mixer's
// sounds only.
void waveout_period(MCPXAPUState* s) {
    plat_wave_device* w = wave();
    int h = g_waveout.next;
    // Waits up to 51 sleeps of 1 ms for the buffer. The state lock is released during each sleep
    // so that other threads can go on; this needs the caller to hold it exactly once, because it
    // is recursive.
    for (int i = 0; i < 51 && w->busy(h); i++) {
        s->lock.unlock();
        g_apu_sleep_ms(1);
        s->lock.lock();
    }
    if (w->busy(h)) {
        // The device still plays this buffer: refilling it would overwrite
        // sound being played.
        uint32_t n = g_waveout_dropped.fetch_add(1) + 1;
        // The first 20 drops are logged, after that every thousandth.
        if (s_drop_lines < 20 || n % 1000 == 0) {
            s_drop_lines++;
            fprintf(stderr, "[APU] waveOut buffer %d still playing: period dropped (%u so far)\n", h, n);
        }
        return;
    }
    // Uses s->period as scratch space for eight mixes, 2048 frames or about 43 ms of sound.
    // Whatever the processor had put there is discarded.
    for (int chunk = 0; chunk < 8; chunk++) {
        memset(s->period, 0, sizeof s->period);
        if (!g_audio_muted.load()) mixer_render(&s->period[0][0], kPeriodFrames);
        memcpy(s_wave_frames[chunk * kPeriodFrames], s->period, sizeof s->period);
    }
    memset(s->period, 0, sizeof s->period);
    uint32_t r = w->write(h, &s_wave_frames[0][0]);
    if (r != 0) {
        uint32_t n = g_waveout_dropped.fetch_add(1) + 1;
        if (s_drop_lines < 20) {
            s_drop_lines++;
            fprintf(stderr, "[APU] waveOutWrite failed (error %u): period dropped (%u so far)\n", r, n);
        }
    }
    g_waveout.next = (h + 1) % PLAT_WAVE_HEADERS;
    g_waveout.written++;
}

}  // namespace

void apu_output_use_for_tests(plat_audio_device* d, plat_wave_device* w) {
    s_test_device = d;
    s_test_wave = w;
}

void apu_output_reset_for_tests() {
    // Closes whichever device is selected now, so reset before switching devices with
    // apu_output_use_for_tests.
    if (g_xa2_initialized) xa2_shutdown();
    s_chosen = OUT_NONE;
    g_xa2_next_buf = 0;
    g_xa2_frames_written = 0;
    g_xa2_full_since = 0;
    g_xa2_critical.store(0);
    g_xa2_last_rebuild = 0;
    g_xa2_rebuilds.store(0);
    s_library_shown = false;
    g_waveout = waveout_state{};
    g_waveout_dropped.store(0);
    s_drop_lines = 0;
    if (s_dump) fclose(s_dump);
    s_dump = nullptr;
    s_dump_tried = false;
    g_apu_periods.store(0);
}

// Opens the queue device and returns 1 when it is running, also if it already was. On 0 nothing is
// left open for the caller to clean up.
int xa2_init() {
    if (g_xa2_initialized) return 1;
    const char* out = mk_getenv("VAVODO_AUDIO_OUT");
    if (out && out[0] == '0') {
        fprintf(stderr, "[XA2] audio output disabled (VAVODO_AUDIO_OUT=0)\n");
        return 0;
    }
    plat_audio_device* d = device();
    const char* lib = d->library();
    if (lib && !s_library_shown) {
        s_library_shown = true;
        fprintf(stderr, "[XA2] using %s\n", lib);
    }
    // Cleared before opening: an error left by the old device must not restart the new one, and an
    // error raised during the open must not be lost.
    g_xa2_critical.store(0);
    g_xa2_full_since = 0;
    plat_audio_open_result r = d->open(on_critical);
    if (r.stage != PLAT_AUDIO_OPENED) {
        static const char* const lines[] = {
            "", "[XA2] CoInitializeEx failed: 0x%08lX\n", "[XA2] XAudio2Create failed: 0x%08lX\n",
            "[XA2] CreateMasteringVoice failed: 0x%08lX\n", "[XA2] CreateSourceVoice failed: 0x%08lX\n",
            "[XA2] Start failed: 0x%08lX\n"};
        // The stage is the index into the message table, so it is checked against the table's
        // range first.
        if (r.stage > 0 && r.stage <= PLAT_AUDIO_STAGE_START)
            fprintf(stderr, lines[r.stage], static_cast<unsigned long>(r.code));
        // Later stages may leave a partly built device that has to be closed; a failure at the COM
        // stage leaves nothing to close.
        if (r.stage != PLAT_AUDIO_STAGE_COM) xa2_shutdown();
        return 0;
    }
    g_xa2_next_buf = 0;
    g_xa2_initialized = 1;
    g_xa2_frames_written = 0;
    fprintf(stderr, "[XA2] XAudio2 initialized (%d Hz stereo 16-bit, %d x %d-sample buffers)\n", 48000, kXa2Buffers,
            static_cast<int>(kXa2BufferFrames));
    return 1;
}

void xa2_shutdown() {
    // Closes even when g_xa2_initialized is 0, because xa2_init calls this after a failed open.
    device()->close();
    if (g_xa2_initialized) fprintf(stderr, "[XA2] Shut down (%d frames written)\n", g_xa2_frames_written);
    g_xa2_initialized = 0;
}

int xa2_is_active() {
    return g_xa2_initialized;
}

int xa2_queued_periods() {
    if (!g_xa2_initialized) return -1;
    return device()->queued();
}

void xa2_rebuild() {
    uint64_t now = mk_tick_ms();
    // At most one attempt every 2 seconds. The time is noted before the attempt, so failed ones
    // count too, and a call that comes too early leaves the output as it is.
    if (g_xa2_last_rebuild && now - g_xa2_last_rebuild < 2000) return;
    g_xa2_last_rebuild = now ? now : 1;
    uint32_t n = g_xa2_rebuilds.fetch_add(1) + 1;
    xa2_shutdown();
    if (xa2_init())
        fprintf(stderr, "[XA2] sound output restarted (%d so far)\n", static_cast<int>(n));
    else
        fprintf(stderr, "[XA2] sound output could not be restarted; will try again\n");
    fflush(stderr);
}

// Queues one buffer and returns 1, or returns 0 when the sound was dropped. It also watches the
// device: a reported error, a failed submit or a queue that stays full leads to xa2_rebuild.
int xa2_submit_samples(const int16_t* frames, uint32_t count) {
    if (!g_xa2_initialized) return 0;
    plat_audio_device* d = device();
    // Reads and clears the error in one step, so one reported in between is not lost.
    if (uint32_t e = g_xa2_critical.exchange(0)) {
        fprintf(stderr, "[XA2] audio device error 0x%08lX: restarting the sound output\n",
                static_cast<unsigned long>(e));
        fflush(stderr);
        xa2_rebuild();
        if (!g_xa2_initialized) return 0;
    }
    int q = d->queued();
    if (q < 0) return 0;
    if (q < kXa2Buffers) {
        g_xa2_full_since = 0;
        uint32_t n = count < kXa2BufferFrames ? count : kXa2BufferFrames;
        // With fewer than 16 buffers queued, the next one in the ring is not among them and can be
        // overwritten. Frames beyond 1024 are cut off.
        memcpy(g_xa2_bufs[g_xa2_next_buf], frames, 4u * n);
        uint32_t r = d->submit(&g_xa2_bufs[g_xa2_next_buf][0][0], n);
        if (r == 0) {
            g_xa2_next_buf = (g_xa2_next_buf + 1) % kXa2Buffers;
            g_xa2_frames_written++;
            return 1;
        }
        fprintf(stderr, "[XA2] submit failed 0x%08lX: restarting the sound output\n", static_cast<unsigned long>(r));
        fflush(stderr);
        xa2_rebuild();
        return 0;
    }
    uint64_t now = mk_tick_ms();
    if (g_xa2_full_since == 0) {
        g_xa2_full_since = now ? now : 1;
        return 0;
    }
    // A working device empties a full queue in about 85 ms, so one that is still full after 750 ms
    // has stalled.
    if (now - g_xa2_full_since <= 750) return 0;
    fprintf(stderr, "[XA2] sound output stopped consuming (queue full for %lu ms): restarting it\n",
            static_cast<unsigned long>(now - g_xa2_full_since));
    fflush(stderr);
    xa2_rebuild();
    return 0;
}

// Chooses the output for the session. waveOut is tried only here; if XAudio2 is lost later, it is
// rebuilt and not replaced.
void mcpx_apu_monitor_init(MCPXAPUState*) {
    if (xa2_init()) {
        s_chosen = OUT_XA2;
        fprintf(stderr, "[APU] Using the XAudio2 / SDL audio backend\n");
        return;
    }
    fprintf(stderr, "[APU] XAudio2 unavailable, falling back to waveOut\n");
    uint32_t r = wave()->open();
    if (r != 0) {
        s_chosen = OUT_NONE;
        fprintf(stderr, "[APU] waveOutOpen failed (error %u)\n", r);
        return;
    }
    s_chosen = OUT_WAVE;
    g_waveout = waveout_state{};
    g_waveout.up = 1;
    fprintf(stderr, "[APU] waveOut audio output initialized (48kHz stereo 16-bit, %d buffers)\n", PLAT_WAVE_HEADERS);
}

void mcpx_apu_monitor_frame(MCPXAPUState* s) {
    // Acts on every eighth frame (7, 15, 23 and so on), when a period of 256 sample frames is
    // handed over.
    if ((s->frame_counter & 7) != 7) return;
    g_apu_periods.fetch_add(1, std::memory_order_relaxed);
    // Dumped before the hook and the mixer run, so the file holds the processor's own sound even
    // while muted.
    dump_period(s->period);
    // Dumping works without a queue device: the period is cleared for the next eight frames and
    // waveOut is skipped.
    if (s_dump && !g_xa2_initialized) {
        memset(s->period, 0, sizeof s->period);
        if (s_chosen == OUT_XA2) xa2_rebuild();
        return;
    }
    if (g_xa2_initialized) {
        int16_t copy[kPeriodFrames][2];
        memcpy(copy, s->period, sizeof copy);
        if (g_audio_muted.load()) {
            // Silence is still submitted, which keeps the queue running. The mixer is not called,
            // so clips hold their position while muted.
            memset(copy, 0, sizeof copy);
        } else {
            // The hook runs before the mixer and so gets the processor's sound without the clips.
            if (auto hook = vavodo_hook_get(xbox_apu_post_mix)) hook(&copy[0][0], kPeriodFrames);
            mixer_render(&copy[0][0], kPeriodFrames);
        }
        xa2_submit_samples(&copy[0][0], kPeriodFrames);
        memset(s->period, 0, sizeof s->period);
    } else if (s_chosen == OUT_WAVE && g_waveout.up) {
        waveout_period(s);
    } else if (s_chosen == OUT_XA2) {
        xa2_rebuild();
    }
}
