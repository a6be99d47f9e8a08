// Rating rings: player 1's and player 2's rating meters drawn as rings for
// the overlay. Before the Perfect state a ring fills clockwise from the top
// with the meter over the Perfect band, in the colour of the band reached;
// in the Perfect state it shows the time left in a pulsing colour. A ring is
// redrawn only when what it shows changes. Also the test that pushes both
// meters to Perfect and the two probes of the Perfect state.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/meters.h"
#include "mods/coop_hud/overlay.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

namespace {

// The game's rating bands (f32).
constexpr uint32_t kGoodBand = 0x00171084, kExcellentBand = 0x00175320, kPerfectBand = 0x00175324;
// Set by the HUD set-up of a level (the byte of HUD item kind 1).
constexpr uint32_t kHudFlag = 0x004A559D;
// The game's HUD items probed by the glow probe.
constexpr uint32_t kHudGroup = 0x004A3D80, kHudItemBytes = 220;
constexpr int kProbedItems = 12;
// A hero record's meter, Perfect time left and Perfect duration.
constexpr uint32_t kMeter = 0x04, kPerfectLeft = 0x5C, kPerfectDuration = 0x60;
// Player 2's meter in his image.
constexpr uint32_t kImageMeter = kCoopRecordAt + kMeter;

constexpr uint32_t kBelowGood = 0xFF383994, kAboveGood = 0xFF5175A7, kAboveExcellent = 0xFFC1C5B9,
                   kPerfectColour = 0xFF3E6E66;
constexpr uint32_t kPerfectKeyBase = 100000;
// Fill steps and pulse steps a picture tells apart.
constexpr float kFillSteps = 240.0f, kPulseSteps = 40.0f;

constexpr uint32_t kProbeEveryMs = 1501, kReportEveryMs = 1001;
constexpr uint32_t kCharacterBytes = 4096, kSnapBeforeMs = 300, kCompareAfterMs = 1500;
constexpr int kDiffLines = 200;

constexpr int kSide = kCoopRingPxSide;
constexpr float kTurn = 6.2831855f;

COOP_PP(uint32_t, s_key[2], {0, 0});
COOP_PP(uint32_t, s_logged, 0);
COOP_PP(uint32_t, s_done[2], {0, 0});
COOP_PP(uint32_t, s_tl, 0);
COOP_PP(uint32_t, s_st, 0);
COOP_PP(uint32_t, s_lp[2], {0, 0});
COOP_PP(uint32_t, s_lt[2], {0, 0});
// Player 1's character before the Perfect state, for the difference probe.
uint32_t s_snap[kCharacterBytes / 4];

struct bands {
    float good, excellent, perfect;
};

float as_float(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

bool rings_wanted() {
    return mk_getenv("MK_COOP_RING") && !mk_getenv("MK_COOP_NORING") && coop_mode() == 3 && coop_p2 >= 0x10000 &&
           !(coop_depth & 1) && coop_rec_addr != 0 && rd8(kHudFlag) != 0 && !mk_in_scene();
}

void log_bands_once(const bands& b) {
    if (s_logged) return;
    s_logged = 1;
    mk_dbg("[COOPRING] rating bands on +4: Good %.1f Excellent %.1f Perfect %.1f\n", b.good, b.excellent, b.perfect);
    if (const char* r = mk_getenv("MK_COOP_RINGR")) coop_ring_r = static_cast<float>(std::atof(r));
    if (const char* y = mk_getenv("MK_COOP_RINGY")) coop_ring_y = static_cast<float>(std::atof(y));
}

// MK_COOP_TESTPERFECT "a[,b]": each meter to Perfect + 0.5 once, player 1's
// a ms after the take-over, player 2's b ms after (b = a when absent).
void test_perfect(const bands& b) {
    const char* text = mk_getenv("MK_COOP_TESTPERFECT");
    if (!text || !coop_p2_t0) return;
    char* end = nullptr;
    const uint32_t a = static_cast<uint32_t>(std::strtoul(text, &end, 10));
    const uint32_t second = *end == ',' ? static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10)) : a;
    const uint32_t since = coop_now() - coop_p2_t0;
    const float meter = b.perfect + 0.5f;
    if (!s_done[0] && since >= a) {
        s_done[0] = 1;
        wrf(coop_rec_addr + kMeter, meter);
        mk_dbg("[COOPRING] test: player 1's meter set to %.1f\n", meter);
    }
    if (!s_done[1] && since >= second) {
        s_done[1] = 1;
        std::memcpy(coop_s2 + kImageMeter, &meter, sizeof meter);
        mk_dbg("[COOPRING] test: player 2's meter set to %.1f\n", meter);
    }
}

void glow_probe() {
    if (!mk_getenv("MK_GLOWPROBE") || !coop_p2_t0 || coop_now() - s_tl < kProbeEveryMs) return;
    s_tl = coop_now();
    for (int i = 0; i < kProbedItems; i++) {
        const uint32_t item = kHudGroup + static_cast<uint32_t>(i) * kHudItemBytes;
        mk_dbg("[GLOW] t %u el %d shown %u xywh %d %d %d %d col %08X tex %08X +18 %d +1C %d +28 %08X\n",
               coop_now() - coop_p2_t0, i, rd8(item + 0x24), static_cast<int32_t>(rd32(item + 0x08)),
               static_cast<int32_t>(rd32(item + 0x0C)), static_cast<int32_t>(rd32(item + 0x10)),
               static_cast<int32_t>(rd32(item + 0x14)), rd32(item + 0x20), rd32(item + 0xB8),
               static_cast<int32_t>(rd32(item + 0x18)), static_cast<int32_t>(rd32(item + 0x1C)), rd32(item + 0x28));
    }
}

// MK_PERFDIFF D: player 1's character at D - 300 ms against D + 1500 ms
// after the take-over, word by word. A D below 300 snapshots at once.
void perf_diff() {
    const char* text = mk_getenv("MK_PERFDIFF");
    if (!text || !coop_p2_t0 || coop_first_char < 0x10000) return;
    const uint32_t d = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    const uint32_t since = coop_now() - coop_p2_t0;
    if (s_st == 0 && since >= (d >= kSnapBeforeMs ? d - kSnapBeforeMs : 0)) {
        vavodo_copy_out(s_snap, coop_first_char, kCharacterBytes);
        s_st = 1;
    }
    if (s_st == 1 && since >= d + kCompareAfterMs) {
        s_st = 2;
        int lines = 0;
        for (uint32_t i = 0; i < kCharacterBytes / 4 && lines < kDiffLines; i++) {
            const uint32_t now = rd32(coop_first_char + 4 * i), then = s_snap[i];
            if (now == then) continue;
            lines++;
            mk_dbg("[PERFDIFF] +%03X %08X -> %08X (%.3f -> %.3f)\n", 4 * i, then, now, as_float(then), as_float(now));
        }
    }
}

struct ring_look {
    float fill, pulse;
    uint32_t colour, key;
};

ring_look look_of(const bands& b, float m, float left, float duration) {
    ring_look look{};
    if (left > 0) {
        look.fill = duration > 0 ? left / duration : 1.0f;
        const float c = static_cast<float>(coop_now());
        look.pulse = static_cast<float>(rc_sin(c * 0.008f)) * 0.25f + 0.25f;
        look.colour = kPerfectColour;
        look.key = static_cast<uint32_t>(look.pulse * kPulseSteps) * 1000 + kPerfectKeyBase;
    } else {
        look.fill = b.perfect > 0 ? m / b.perfect : 0.0f;
        look.colour = m > b.excellent ? kAboveExcellent : m > b.good ? kAboveGood : kBelowGood;
        look.key = (look.colour & 0xFF) * 1000;
    }
    // A record that holds no number (NaN) shows an empty ring.
    if (!(look.fill > 0)) look.fill = 0;
    if (look.fill > 1) look.fill = 1;
    look.key += static_cast<uint32_t>(look.fill * kFillSteps);
    return look;
}

uint32_t brightened(uint32_t channel, float pulse) {
    return static_cast<uint32_t>(static_cast<float>(channel) + static_cast<float>(255 - channel) * pulse);
}

void draw_ring(int p, const ring_look& look) {
    uint32_t* pixels = coop_pic_draw(coop_ring_px[p]);
    const uint32_t lit[3] = {brightened(look.colour & 0xFF, look.pulse), brightened(look.colour >> 8 & 0xFF, look.pulse),
                             brightened(look.colour >> 16 & 0xFF, look.pulse)};
    const uint32_t track[3] = {24, 24, 24};
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float dx = static_cast<float>(x) - 63.5f, dy = static_cast<float>(y) - 63.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float coverage = std::fmin(1.0f, std::fmin(62.5f - r + 0.5f, r - 45.86f + 0.5f));
            if (!(coverage > 0)) continue;  // the buffer starts transparent
            // 0 straight up, growing clockwise.
            float a = static_cast<float>(rc_atan2(dx, -dy));
            if (a < 0) a += kTurn;
            const float t = a / kTurn;
            const bool filled = look.fill >= t;
            const uint32_t* from = filled ? lit : track;
            const float alpha = filled ? 240.0f : 144.0f;
            const bool rim = r < 47.06f || r > 61.3f;
            uint32_t ch[3];
            for (int i = 0; i < 3; i++) ch[i] = rim ? from[i] * 3 / 5 : from[i];
            pixels[y * kSide + x] = static_cast<uint32_t>(coverage * alpha) << 24 | ch[0] << 16 | ch[1] << 8 | ch[2];
        }
    coop_pic_publish(coop_ring_px[p], ++coop_ring_ver[p]);
}

void report(int p, const bands& b, float m, float left, float duration, const ring_look& look) {
    if (!mk_getenv("MK_COOP_RINGLOG")) return;
    const uint32_t perfect = left > 0;
    const bool due = perfect != s_lp[p] ? (m > 0 || left > 0)
                                        : coop_now() - s_lt[p] >= kReportEveryMs && (left > 0 || m > 0);
    if (!due) return;
    s_lp[p] = perfect;
    s_lt[p] = coop_now();
    mk_dbg("[COOPRING] P%d t %u: meter %.2f of %.1f, Perfect %.2f of %.2f -> ring %.2f %s\n", p + 1,
           coop_now() - coop_p2_t0, m, b.perfect, left, duration, look.fill, perfect ? "PERFECT" : "");
}

void ring_pass(int p, bool on, const bands& b) {
    if (!on || (p == 1 && !coop_p2rec_ok)) {
        coop_ring_on[p] = 0;
        return;
    }
    const uint32_t record = p == 0 ? coop_rec_addr : coop_p2rec_va();
    const float m = rdf(record + kMeter), left = rdf(record + kPerfectLeft), duration = rdf(record + kPerfectDuration);
    const ring_look look = look_of(b, m, left, duration);
    if (look.key != s_key[p]) {
        s_key[p] = look.key;
        draw_ring(p, look);
    }
    coop_ring_on[p] = 1;
    coop_ring_t = coop_now() | 1;
    report(p, b, m, left, duration, look);
}

}  // namespace

void coop_ring_frame() {
    const bands b{rdf(kGoodBand), rdf(kExcellentBand), rdf(kPerfectBand)};
    const bool on = rings_wanted();
    if (on) log_bands_once(b);
    if (on) test_perfect(b);
    glow_probe();
    perf_diff();
    for (int p = 0; p < 2; p++) ring_pass(p, on, b);
    if (on && !vavodo_hook_get(mk_ovl_extra)) vavodo_hook_set(mk_ovl_extra, &coop_overlay);
}
