// Diagnostics of the voice processor frame, each behind its own switch.
// Everything here runs on the frame thread with the state lock held.
#include "audio/apu_vp_diag.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "runtime/clock.h"
#include "runtime/env.h"

std::atomic<int> g_apu_vp_diag{-1};

namespace {

int read_switches() {
    int m = 0;
    if (mk_getenv("VAVODO_APU_GSTAT")) m |= APU_DIAG_GSTAT;
    if (mk_getenv("VAVODO_APU_LIFELOG")) m |= APU_DIAG_LIFELOG;
    if (mk_getenv("VAVODO_APU_STREAMLOG")) m |= APU_DIAG_STREAMLOG;
    if (mk_getenv("VAVODO_APU_PIOSTAT")) m |= APU_DIAG_PIOSTAT;
    return m;
}

int switches() {
    int m = g_apu_vp_diag.load(std::memory_order_relaxed);
    if (m < 0) {
        m = read_switches();
        g_apu_vp_diag.store(m, std::memory_order_relaxed);
    }
    return m;
}

uint32_t desc(MCPXAPUState* s, uint32_t v, uint32_t offset, uint32_t mask) {
    return voice_get_mask(s, s->regs[APU_VPVADDR].load(std::memory_order_relaxed), v, offset, mask);
}

// --- gain and rate statistics, every 10 seconds -----------------------------

struct gstat_voice {
    bool seen;
    float gain[2];
    double step;
};
struct gstat_counts {
    uint32_t frames, changed, big, in_env, rate;
};
gstat_voice s_gvoice[256];
gstat_counts s_gcount;
bool s_gstarted;
uint64_t s_gstart;

void gstat_mixed(const apu_vp_diag_mix& m) {
    gstat_voice& g = s_gvoice[m.voice];
    s_gcount.frames++;
    if (g.seen) {
        for (int i = 0; i < 2; i++) {
            if (m.gain[i] == g.gain[i]) continue;
            s_gcount.changed++;
            if (std::fabs(m.gain[i] - g.gain[i]) > 0.01f) s_gcount.big++;
            if (m.env < 1.0f) s_gcount.in_env++;
        }
        if (m.step != g.step) s_gcount.rate++;
    }
    g.seen = true;
    g.gain[0] = m.gain[0];
    g.gain[1] = m.gain[1];
    g.step = m.step;
}

void gstat_tick() {
    uint64_t now = mk_tick_ms();
    if (!s_gstarted) {
        s_gstarted = true;
        s_gstart = now;
    }
    if (now - s_gstart < 10000) return;
    fprintf(stderr, "  [GSTAT] %u voice frames: gain changed %u (%u by over 1%%, %u in an envelope), rate changed %u\n",
            s_gcount.frames, s_gcount.changed, s_gcount.big, s_gcount.in_env, s_gcount.rate);
    s_gcount = {};
    s_gstart = now;
}

// --- voice lifetimes --------------------------------------------------------

constexpr int kLifeSamples = 2048;
constexpr int kMaxDumps = 6;

struct lifetime {
    bool open;
    bool stream;
    uint32_t first, last, frames, base;
    float peak;
    int n;
    float level[kLifeSamples];  // mean volume factor of slots 0 and 1 x env, per frame
};
// Allocated on first use: only a run with the switch on pays for it.
std::unique_ptr<lifetime[]> s_life;
int s_dumps;

uint32_t loud_frames(const lifetime& L) {
    uint32_t n = 0;
    for (int i = 0; i < L.n; i++) n += L.level[i] > L.peak * 0.25f;
    return n;
}

// The switch-off caller as an offset from voice_off itself, so the figure
// reads the same from run to run; 0 when no caller was recorded.
long off_caller(uint32_t v) {
    const void* ra = g_apu_offra[v];
    if (!ra) return 0;
    return static_cast<long>(reinterpret_cast<intptr_t>(ra) - reinterpret_cast<intptr_t>(&voice_off));
}

void print_methods(MCPXAPUState* s, uint32_t v, const lifetime& L, uint32_t now) {
    fprintf(stderr, "    voice %u last played frame %u (now %u); methods:\n", v, L.last, now);
    uint32_t n = g_apu_mn.load(std::memory_order_relaxed);
    uint32_t from = n > 64 ? n - 64 : 0;
    for (uint32_t i = from; i != n; i++) {
        const apu_method_entry& e = g_apu_mring[i % 64];
        // Frame counters wrap: "within the lifetime" is measured from its start.
        if (e.frame - L.first > now - L.first) continue;
        fprintf(stderr, "      %u %04X %08X cv %u\n", e.frame, e.method, e.argument, e.voice);
    }
    fprintf(stderr, "    lists 2D %04X 3D %04X MP %04X\n", s->regs[APU_TVL2D].load(), s->regs[APU_TVL3D].load(),
            s->regs[APU_TVLMP].load());
}

void life_close(MCPXAPUState* s, uint32_t v, lifetime& L, uint32_t now) {
    uint32_t st = desc(s, v, VD_STATE, 0xFFFFFFFFu);
    int active = (st >> 21) & 1, paused = (st >> 18) & 1;
    int called = static_cast<int>(now - g_apu_vpcall[v]);
    fprintf(stderr, "  [LIFE] %06X %u %u %.4f st%d off %+ld act%d pau%d called %d\n", L.base, L.frames, loud_frames(L),
            L.peak, L.stream ? 1 : 0, off_caller(v), active, paused, called);
    // A voice that is still on but no longer walked fell out of its list:
    // show what the title did to it meanwhile.
    if (s_dumps < kMaxDumps && L.frames > 3 && called > 2 && active) {
        s_dumps++;
        print_methods(s, v, L, now);
    }
    L.open = false;
}

void life_mixed(MCPXAPUState* s, const apu_vp_diag_mix& m) {
    if (!s_life) s_life = std::make_unique<lifetime[]>(256);
    lifetime& L = s_life[m.voice];
    uint32_t now = s->frame_counter;
    if (L.open && L.last == now) return;  // walked twice in one frame (a looping list)
    uint32_t base = desc(s, m.voice, VD_BASE, 0x00FFFFFF);
    if (L.open && (now != L.last + 1 || base != L.base)) {
        fprintf(stderr, "  [LIFE] %06X %u %u %.4f\n", L.base, L.frames, loud_frames(L), L.peak);
        L.open = false;
    }
    if (!L.open) {
        L.open = true;
        L.first = now;
        L.frames = 0;
        L.base = base;
        L.peak = 0.0f;
        L.n = 0;
    }
    L.last = now;
    L.frames++;
    L.stream = (m.format >> 24) & 1;
    float level = 0.5f * (m.volume[0] + m.volume[1]) * m.env;
    if (L.n < kLifeSamples) L.level[L.n++] = level;
    L.peak = std::max(L.peak, level);
}

void life_sweep(MCPXAPUState* s) {
    if (!s_life) return;
    uint32_t now = s->frame_counter;
    for (uint32_t v = 0; v < 256; v++) {
        lifetime& L = s_life[v];
        if (L.open && now - L.last > 2) life_close(s, v, L, now);
    }
}

// --- stream voice snapshots -------------------------------------------------

struct stream_shown {
    bool shown;
    uint32_t frame;
};
stream_shown s_stream[256];

void stream_mixed(MCPXAPUState* s, const apu_vp_diag_mix& m) {
    if (!((m.format >> 24) & 1)) return;
    stream_shown& last = s_stream[m.voice];
    uint32_t now = s->frame_counter;
    if (last.shown && now - last.frame < 3000) return;
    last.shown = true;
    last.frame = now;
    fprintf(stderr, "  [STREAMV] frame %u voice %u ba %06X env %.3f vol %.4f %.4f %.4f %.4f bins %d %d\n", now, m.voice,
            desc(s, m.voice, VD_BASE, 0x00FFFFFF), m.env, m.volume[0], m.volume[1], m.volume[2], m.volume[3],
            m.bin[0], m.bin[1]);
}

}  // namespace

void apu_vp_diag_mixed(MCPXAPUState* s, const apu_vp_diag_mix& m) {
    int on = switches();
    if (m.voice >= 256) return;
    if (on & APU_DIAG_GSTAT) gstat_mixed(m);
    if (on & APU_DIAG_LIFELOG) life_mixed(s, m);
    if (on & APU_DIAG_STREAMLOG) stream_mixed(s, m);
}

void apu_vp_diag_idle(MCPXAPUState*, uint32_t) {
    // Idle-voice reports count as method 0 in the method statistics.
    if (switches() & APU_DIAG_PIOSTAT) apu_piostat_count(0);
}

void apu_vp_diag_frame_end(MCPXAPUState* s) {
    int on = switches();
    if (on & APU_DIAG_GSTAT) gstat_tick();
    if (on & APU_DIAG_LIFELOG) life_sweep(s);
}

void apu_vp_diag_reset_for_tests() {
    g_apu_vp_diag.store(-1);
    for (auto& g : s_gvoice) g = {};
    s_gcount = {};
    s_gstarted = false;
    s_gstart = 0;
    s_life.reset();
    s_dumps = 0;
    for (auto& st : s_stream) st = {};
}
