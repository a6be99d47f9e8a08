// The host mixer: 64 voices of 16-bit clips in host memory that the
// modifications play next to the game's own sound.
#include <cstdio>
#include <mutex>

#include "audio/apu.h"

apu_mixer_voice g_mixer_voices[APU_MIXER_VOICES];
// The number of voices with playing set. It changes only when a voice goes from stopped to playing
// or back, so repeated calls do not count twice.
std::atomic<int32_t> g_mixer_active_count;

namespace {

std::mutex g_mixer_cs;
std::atomic<bool> g_mixer_initialized;
int s_play_lines;

int16_t saturate(int32_t x) {
    return static_cast<int16_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
}

// The caller must hold g_mixer_cs. The position is kept, so a later play goes on from where the
// voice stopped.
void stop_locked(apu_mixer_voice& v) {
    if (!v.playing) return;
    v.playing = 0;
    g_mixer_active_count.fetch_sub(1);
}

}  // namespace

void apu_mixer_setup() {
    if (g_mixer_initialized.load()) return;
    std::lock_guard<std::mutex> hold(g_mixer_cs);
    // Checked again under the lock: another thread may have finished the setup in the meantime,
    // and clearing the voices twice would wipe its clips.
    if (g_mixer_initialized.load()) return;
    for (auto& v : g_mixer_voices) v = apu_mixer_voice{};
    g_mixer_initialized.store(true);
}

void apu_mixer_reset_for_tests() {
    // Must come before the lock is taken, since the setup may lock the same non-recursive mutex.
    apu_mixer_setup();
    std::lock_guard<std::mutex> hold(g_mixer_cs);
    for (auto& v : g_mixer_voices) v = apu_mixer_voice{};
    g_mixer_active_count.store(0);
    s_play_lines = 0;
}

int apu_mixer_alloc_voice() {
    apu_mixer_setup();
    std::lock_guard<std::mutex> hold(g_mixer_cs);
    for (int i = 0; i < APU_MIXER_VOICES; i++) {
        apu_mixer_voice& v = g_mixer_voices[i];
        // A voice is free while it neither plays nor has samples, so a slot counts as taken only
        // once the caller has set its samples.
        if (v.playing || v.samples) continue;
        v.volume = 1.0f;
        v.channels = 2;
        v.rate = 44100;
        return i;
    }
    return -1;
}

apu_mixer_voice* apu_mixer_get_voice(uint32_t index) {
    return index < APU_MIXER_VOICES ? &g_mixer_voices[index] : nullptr;
}

void apu_mixer_stop(uint32_t index) {
    if (index >= APU_MIXER_VOICES) return;
    std::lock_guard<std::mutex> hold(g_mixer_cs);
    stop_locked(g_mixer_voices[index]);
}

// Takes a byte offset and rounds it down to a whole frame: in a stereo clip, offset 10 is frame 2,
// stored as 0x20000 because positions have 16 fraction bits.
bool apu_mixer_set_position(uint32_t index, uint32_t offset) {
    if (index >= APU_MIXER_VOICES) return false;
    std::lock_guard<std::mutex> hold(g_mixer_cs);
    apu_mixer_voice& v = g_mixer_voices[index];
    if ((v.channels != 1 && v.channels != 2) || offset >= v.size) return false;
    uint32_t frame = offset / (2 * v.channels);
    // Refuses an incomplete last frame: a stereo clip of 10 bytes has two whole frames, so offset
    // 9, which falls in frame 2, fails.
    if (frame >= v.size / (2 * v.channels)) return false;
    v.position = static_cast<uint64_t>(frame) << 16;
    return true;
}

// Starts a voice from its current position. Nothing happens while sound is muted or when the clip
// holds less than one frame; on a voice that is already playing, only the loop setting changes.
void apu_mixer_play(uint32_t index, int loop) {
    if (index >= APU_MIXER_VOICES || g_audio_muted.load()) return;
    bool started = false;
    {
        std::lock_guard<std::mutex> hold(g_mixer_cs);
        apu_mixer_voice& v = g_mixer_voices[index];
        if (v.samples && (v.channels == 1 || v.channels == 2) && v.size >= 2 * v.channels) {
            v.loop = loop;
            if (!v.playing) g_mixer_active_count.fetch_add(1);
            v.playing = 1;
            started = true;
            if (s_play_lines < 20) {
                s_play_lines++;
                fprintf(stderr, "[APU-MIX] Play voice %d: %u bytes, %u ch, %u Hz, vol=%.2f, loop=%d\n",
                        static_cast<int>(index), v.size, v.channels, v.rate, static_cast<double>(v.volume), loop);
            }
        }
    }
    // The state lock only after the mixer lock is released: the frame thread
    // takes them in the other order.
    MCPXAPUState* s = g_state;
    // Clears the pause and signals work so that a clip can start the frame processing even if the
    // title has not.
    if (started && s) {
        std::lock_guard<std::recursive_mutex> hold(s->lock);
        s->paused = 0;
        s->work_signals.fetch_add(1, std::memory_order_relaxed);
        s->work.notify_all();
    }
}

// Adds the playing voices to count stereo frames already in out, so the caller must fill that
// buffer first.
void mixer_render(int16_t* out, int count) {
    if (!g_mixer_initialized.load()) return;
    std::lock_guard<std::mutex> hold(g_mixer_cs);
    for (auto& v : g_mixer_voices) {
        if (!v.playing || !v.samples || !v.size) continue;
        bool stereo = v.channels >= 2;
        uint64_t n = stereo ? v.size >> 2 : v.size >> 1;
        if (n == 0) continue;
        // 64 bits: rates of 65536 Hz and more would overflow 32.
        uint64_t step = static_cast<uint64_t>(v.rate) * 65536u / 48000u;
        // Positions and steps are frames with 16 fraction bits. A 24000 Hz clip steps by 32768, so
        // each of its frames is used twice; 44100 Hz steps by 60211. There is no interpolation.
        uint64_t pos = v.position;
        bool ended = false;
        for (int j = 0; j < count; j++) {
            uint64_t i = pos >> 16;
            if (i >= n) {
                if (v.loop) {
                    // The remainder keeps the fraction: in a loop of 100 frames, position 100.25
                    // becomes 0.25.
                    pos %= n << 16;
                    i = pos >> 16;
                } else {
                    // The mutex is already held, so apu_mixer_stop would deadlock here.
                    stop_locked(v);
                    pos = 0;
                    ended = true;
                    break;
                }
            }
            int16_t* o = out + 2 * j;
            if (!stereo) {
                int32_t x = static_cast<int32_t>(static_cast<float>(v.samples[i]) * v.volume);
                // Clamped after each voice, so a sum beyond 16 bits stays at the limit and does
                // not wrap around.
                o[0] = saturate(o[0] + x);
                o[1] = saturate(o[1] + x);
            } else {
                o[0] = saturate(o[0] + static_cast<int32_t>(static_cast<float>(v.samples[2 * i]) * v.volume));
                o[1] = saturate(o[1] + static_cast<int32_t>(static_cast<float>(v.samples[2 * i + 1]) * v.volume));
            }
            pos += step;
        }
        v.position = pos;
        // Catches a clip that ends exactly with the buffer: 256 frames at 48000 Hz never reach i
        // >= n within a 256-frame call, but the position is then at the end and the voice must
        // stop now.
        if (!ended && (pos >> 16) >= n) {
            if (v.loop) {
                v.position = pos % (n << 16);
            } else if (v.playing) {
                stop_locked(v);
                v.position = 0;
            }
        }
    }
}
