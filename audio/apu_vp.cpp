// The voice processor frame: list walk, pitch, envelopes, resampling,
// filters, volumes and the mix into the 32 bins.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/apu.h"
#include "audio/apu_switches.h"
#include "audio/apu_vp_diag.h"
#include "runtime/env.h"

// Frame counter at each voice's last turn, stored even when the voice is paused; the lifetime log
// uses its age to tell whether a voice is still walked.
uint32_t g_apu_vpcall[256];
std::atomic<uint32_t> g_apu_list_n[3];
std::atomic<uint32_t> g_apu_list_active[3];
float xbox_apu_3d_gain = 1.0f;
float xbox_apu_stream_gain = 1.0f;
std::atomic<uint32_t> xbox_apu_stream_mixed;

namespace {

using block_t = float[APU_FRAME_SAMPLES][2];

uint32_t voices(MCPXAPUState* s) {
    return s->regs[APU_VPVADDR].load(std::memory_order_relaxed);
}

uint32_t word(MCPXAPUState* s, uint32_t v, uint32_t offset) {
    return voice_get_mask(s, voices(s), v, offset, 0xFFFFFFFFu);
}

// Fills `block` from the voice's samples at `step` source frames per output
// frame. False when the voice is (or goes) inactive: it adds nothing then.
bool resample(MCPXAPUState* s, uint32_t v, double step, block_t block) {
    apu_fifo& f = s->fifo[v];
    // Frames already decoded come straight from the FIFO; rs_fetch refills it.
    auto fetch = [&](apu_frame* out) {
        if (f.read < f.count) {
            *out = f.frames[f.read++];
            return 1;
        }
        return rs_fetch(s, v, out);
    };
    int filled = 0;
    for (;;) {
        uint32_t st = word(s, v, VD_STATE);
        if (!(st & VS_ACTIVE)) return false;
        // A restarted voice must not play frames decoded for its previous sound.
        if (st & VS_NEW) {
            f.count = 0;
            f.read = 0;
            f.primed = 0;
        }
        if (!f.primed) {
            if (fetch(&f.current) < 1) return true;
            // A lone last frame is held, so the interpolation has two equal ends.
            if (fetch(&f.next) < 1) f.next = f.current;
            f.primed = 1;
            f.fraction = 0;
        }
        bool refetch = false;
        for (int k = filled; k < APU_FRAME_SAMPLES; k++) {
            float t = static_cast<float>(f.fraction);
            block[k][0] = f.current.left + t * (f.next.left - f.current.left);
            block[k][1] = f.current.right + t * (f.next.right - f.current.right);
            f.fraction += step;
            while (f.fraction >= 1.0) {
                f.current = f.next;
                if (fetch(&f.next) < 1) {
                    // The source ran dry: samples up to k are kept, and the outer loop reads the
                    // state again, then primes afresh or gives up. Each such pass fills at least
                    // one sample, so the loop ends.
                    f.primed = 0;
                    filled = k + 1;
                    if (filled >= APU_FRAME_SAMPLES) return true;
                    refetch = true;
                    break;
                }
                f.fraction -= 1.0;
            }
            if (refetch) break;
        }
        if (!refetch) return true;
    }
}

struct filter_coefs {
    float F, Q, s;
};

filter_coefs coefs(uint32_t w) {
    filter_coefs c;
    // The low half is a signed exponent in 1/4096 octaves: 0xF000 is -4096 and gives F = 0.5,
    // while zero and above give 1.
    c.F = std::clamp(std::exp2(static_cast<float>(static_cast<int16_t>(w & 0xFFFF)) * (1.0f / 4096.0f)), 0.003906f,
                     1.0f);
    c.Q = std::clamp(static_cast<float>(w >> 16) * (1.0f / 32768.0f), 0.079407f, 1.0f);
    c.s = std::sqrt(c.Q * 0.5f + 0.01f);
    return c;
}

// A state-variable low-pass. Only the output is limited to -1..1; the state keeps its unclamped
// values for the next frame.
void svf(block_t block, int channel, const filter_coefs& c, float* state) {
    float b = state[0], l = state[1];
    for (int k = 0; k < APU_FRAME_SAMPLES; k++) {
        float x = block[k][channel];
        float bp = b - 0.001f * b * b * b;
        float h = (x * c.s - l) - c.Q * bp;
        b = c.F * h + bp;
        l = c.F * b + l;
        block[k][channel] = std::clamp(l, -1.0f, 1.0f);
    }
    state[0] = b;
    state[1] = l;
}

bool filtered(uint32_t v, uint32_t mode, bool stereo) {
    if (v <= 63) return mode == 1;
    if (stereo) return mode == 1;
    return mode == 1 || mode == 3;
}

// Adds one channel into a bin, four samples at a time.
void mix_flat(float* bin, const float* x, float g) {
    // Needs APU_FRAME_SAMPLES to be a multiple of 4, or the last group would run past the arrays.
    for (int k = 0; k < APU_FRAME_SAMPLES; k += 4)
        for (int j = 0; j < 4; j++) bin[k + j] += x[k + j] * g;
}

// The last sample takes the new gain itself: prev + 32 d can miss it by
// a rounding step.
void mix_ramp(float* bin, const float* x, float prev, float d, float g) {
    for (int k = 0; k < APU_FRAME_SAMPLES - 4; k += 4)
        for (int j = 0; j < 4; j++) bin[k + j] += x[k + j] * (prev + d * static_cast<float>(k + j + 1));
    for (int k = APU_FRAME_SAMPLES - 4; k < APU_FRAME_SAMPLES - 1; k++)
        bin[k] += x[k] * (prev + d * static_cast<float>(k + 1));
    bin[APU_FRAME_SAMPLES - 1] += x[APU_FRAME_SAMPLES - 1] * g;
}

// 10^(volume / -1280): the quotient in single precision, the power in
// double, the result in single; 0xFFF is silence.
struct volume_table {
    // Volume 0 gives 1, and every 1280 steps divide by ten: 1280 gives 0.1, 2560 gives 0.01.
    float a[4096];
    volume_table() {
        for (uint32_t v = 0; v < 4096; v++)
            a[v] = v == 0xFFF ? 0.0f
                              : static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(v) / -1280.0f)));
    }
};
const volume_table s_volumes;

void process_voice(MCPXAPUState* s, uint32_t v, float bins[APU_BINS][APU_FRAME_SAMPLES]) {
    // Per-voice host state exists for the 256 voices the processor has.
    if (v >= 256) return;
    g_apu_vpcall[v] = s->frame_counter;
    // A paused voice leaves before its envelopes are stepped, so they stand still too.
    if (word(s, v, VD_STATE) & VS_PAUSED) return;

    float ef = voice_step_envelope(s, v, VD_PENV0, VD_PENVA, VD_PREL, VD_END, 0xFFFF0000u, 0x0F000000u);
    uint32_t w7c = word(s, v, VD_NEXT), w08 = word(s, v, VD_ENV0);
    // Pitch in 1/4096 octaves: p = 4096 doubles the step, -4096 halves it. Only the upper half of
    // VD_NEXT counts here, as the lower half is the list link. The signed top byte of w08 sets how
    // far the envelope bends the pitch.
    float p = static_cast<float>(static_cast<int16_t>(w7c >> 16)) +
              static_cast<float>(static_cast<int8_t>(w08 >> 24)) * 32.0f * std::clamp(ef, 0.0f, 1.0f);
    float rate = 1.0f / std::exp2(p * (1.0f / 4096.0f));
    double step = rate > 0.0f ? 1.0 / static_cast<double>(rate) : 1.0;
    // Reached at p = 16384; it bounds the source frames that one output sample can use up.
    step = std::min(step, 16.0);

    float ea = voice_step_envelope(s, v, VD_ENV0, VD_ENVA, VD_AREL, VD_CUR, 0xFFFFu, 0xF0000000u);
    float env = std::clamp(ea, 0.0f, 1.0f);

    uint32_t fmt = word(s, v, VD_FMT);
    bool stereo = (fmt >> 27) & 1;
    block_t block = {};
    // Bit 21 takes the input from a bin as mixed so far, so the voices feeding it must be walked
    // earlier in the frame. Bit 26 empties that bin after the copy.
    if ((fmt >> 21) & 1) {
        uint32_t b = (fmt >> 16) & 0x1F;
        for (int k = 0; k < APU_FRAME_SAMPLES; k++) block[k][0] = block[k][1] = bins[b][k];
        if ((fmt >> 26) & 1)
            for (float& x : bins[b]) x = 0.0f;
    } else if (!resample(s, v, step, block)) {
        return;
    }

    uint32_t w00 = word(s, v, 0x00);
    // Bit 15 of w00 belongs to no slot, so the fourth field starts at bit 16.
    uint8_t slot_bin[8] = {
        static_cast<uint8_t>(w00 & 0x1F),         static_cast<uint8_t>((w00 >> 5) & 0x1F),
        static_cast<uint8_t>((w00 >> 10) & 0x1F), static_cast<uint8_t>((w00 >> 16) & 0x1F),
        static_cast<uint8_t>((w00 >> 21) & 0x1F), static_cast<uint8_t>((w00 >> 26) & 0x1F),
        static_cast<uint8_t>(fmt & 0x1F),         static_cast<uint8_t>((fmt >> 5) & 0x1F),
    };
    if (v <= 63)
        for (int i = 0; i < 4; i++) slot_bin[i] = s->hrtf_bins[i];
    uint32_t w60 = word(s, v, 0x60), w64 = word(s, v, 0x64), w68 = word(s, v, 0x68);
    // Slots 0 to 5 have whole 12-bit fields. Slots 6 and 7 are pieced together from the leftover
    // nibbles, lowest first: 1, 2 and 3 in w60, w64 and w68 give 0x321.
    uint32_t volume[8] = {
        (w60 >> 4) & 0xFFF,
        w60 >> 20,
        (w64 >> 4) & 0xFFF,
        w64 >> 20,
        (w68 >> 4) & 0xFFF,
        w68 >> 20,
        (w60 & 0xF) | (w64 & 0xF) << 4 | (w68 & 0xF) << 8,
        ((w60 >> 16) & 0xF) | ((w64 >> 16) & 0xF) << 4 | ((w68 >> 16) & 0xF) << 8,
    };

    uint32_t mode = (word(s, v, VD_PREL) >> 16) & 3;
    if (filtered(v, mode, stereo)) {
        apu_voice_filter& fs = s->filters[v];
        svf(block, 0, coefs(word(s, v, 0x74)), fs.state[0]);
        svf(block, 1, coefs(word(s, v, stereo ? 0x78 : 0x74)), fs.state[1]);
    }

    float g0;
    if ((fmt >> 24) & 1) {
        g0 = apu_switches().stream_factor * xbox_apu_stream_gain;
        xbox_apu_stream_mixed.fetch_add(1, std::memory_order_relaxed);
    } else {
        g0 = v <= 63 ? xbox_apu_3d_gain : 1.0f;
    }
    g0 = g0 * env;

    float channel[2][APU_FRAME_SAMPLES];
    for (int k = 0; k < APU_FRAME_SAMPLES; k++) {
        channel[0][k] = block[k][0];
        channel[1][k] = block[k][1];
    }

    apu_ramp& r = s->ramp[v];
    // Ramps only if the voice was also mixed in the frame just before. After a gap, such as a
    // pause, or on a second turn in the same frame, the new gain applies at once.
    bool ramp = !apu_switches().no_ramp && r.mixed && s->frame_counter == r.frame + 1;
    r.frame = s->frame_counter;
    r.mixed = 1;
    // Table values without headroom or envelope; the lifetime log multiplies them by env itself.
    float slot_a[8];
    for (int i = 0; i < 8; i++) {
        uint8_t bin = slot_bin[i];
        uint32_t h = (v <= 63 && i < 4) ? s->hrtf_headroom : s->submix_headroom[bin];
        float a = s_volumes.a[volume[i]];
        slot_a[i] = a;
        // Each headroom step halves the gain: volume 1280 with h = 1 and g0 = 1 gives 0.05.
        float g = a / static_cast<float>(1u << h) * g0;
        // A slot that moved to another bin has no earlier gain there, so it starts at g.
        float prev = (ramp && r.bin[i] == bin) ? r.gain[i] : g;
        r.gain[i] = g;
        r.bin[i] = bin;
        // Stereo voices send left to even slots and right to odd ones; mono voices use channel 0
        // throughout.
        int c = stereo ? (i & 1) : 0;
        if (prev == g) {
            if (g != 0.0f) mix_flat(bins[bin], channel[c], g);
        } else {
            // The factor is 1/32, one step per sample: from 0.2 to 0.52, d is 0.01, the first
            // sample gets 0.21 and the last 0.52.
            mix_ramp(bins[bin], channel[c], prev, (g - prev) * 0.03125f, g);
        }
    }
    if (apu_vp_diag_wanted()) apu_vp_diag_mixed(s, {v, fmt, env, step, slot_a, r.gain, slot_bin});
}

}  // namespace

// Walks the three lists in turn, all mixing into the same bins. The bins are added to and not
// cleared at the start, so the caller decides what they begin with.
void mcpx_apu_vp_frame(MCPXAPUState* s, float bins[APU_BINS][APU_FRAME_SAMPLES]) {
    for (int l = 0; l < 3; l++) {
        uint32_t top = voice_list_regs[l][0], cur = voice_list_regs[l][1], next = voice_list_regs[l][2];
        s->regs[cur].store(s->regs[top].load());
        uint32_t walked = 0, live = 0;
        // The cap ends the walk of a list that links back to itself.
        while ((s->regs[cur].load() & 0xFFFF) != APU_NO_VOICE && walked < APU_LIST_CAP) {
            uint32_t v = s->regs[cur].load() & 0xFFFF;
            uint32_t st = word(s, v, VD_STATE);
            walked++;
            live += (st >> 21) & 1;
            // The link is saved before the voice is processed, so a change to it during processing
            // cannot divert this walk.
            s->regs[next].store(voice_get_mask(s, voices(s), v, VD_NEXT, 0xFFFF));
            if (st & VS_ACTIVE) {
                process_voice(s, v, bins);
            } else {
                // Idle-voice report, as the method 0x8000 does.
                s->regs[APU_FEDECMETH].store(0x8000);
                s->regs[APU_FEDECPARAM].store(v);
                // The method and its parameter are stored either way; this bit decides whether the
                // report also sets the FECTL bits and asks for an interrupt update.
                if (s->regs[APU_FETFORCE1].load() & 0x8000) {
                    s->regs[APU_FECTL].fetch_or(0xFE0);
                    s->irq_update_pending.store(1);
                }
                if (apu_vp_diag_wanted()) apu_vp_diag_idle(s, v);
            }
            s->regs[cur].store(s->regs[next].load());
        }
        g_apu_list_n[l].store(walked, std::memory_order_relaxed);
        g_apu_list_active[l].store(live, std::memory_order_relaxed);
    }
    if (apu_vp_diag_wanted()) apu_vp_diag_frame_end(s);
}
