// The animation step with each model's lost fraction of a tick carried to
// its next step, and the statistics of what the game's cut would lose,
// logged every 10 seconds of animation time.
#include "mods/fixes/anim_carry.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/env.h"
#include "runtime/vavodo.h"

double g_mk_anim_deliv;
uint32_t g_mk_anim_lastdt;

namespace {

constexpr uint32_t kSpeed = 0x534, kStepTicks = 0x530;  // f32, i32 of the model
constexpr uint32_t kFrameTime = 0x004B8B94;             // the game clock's float
constexpr uint32_t kSlots = 2048, kProbes = 8;
constexpr double kWholeTick = 0.99999997;
constexpr double kReportTicks = 10000.0;

// The carry table: the model of each slot (0 free) and its carried fraction.
uint32_t mk_animc_key[kSlots];
float mk_animc_frac[kSlots];

struct Statistics {
    int off = -1;  // MK_NO_ANIMCARRY, -1 unread
    double want = 0, cut = 0, swant = 0, scut = 0, gt = 0;
    uint32_t calls = 0, slow = 0;
};
Statistics s_anim;

bool carry_off() {
    if (s_anim.off < 0) s_anim.off = mk_getenv("MK_NO_ANIMCARRY") ? 1 : 0;
    return s_anim.off == 1;
}

double percent(double part, double whole) { return whole > 0 ? part * 100.0 / whole : 100.0; }

void count(float speed, int32_t ticks) {
    if (std::fabs(speed) < 1000.0f) {
        const double p = static_cast<double>(speed) * ticks;
        s_anim.want += p;
        s_anim.cut += std::trunc(p);
        s_anim.calls++;
        if (speed > 0.0f && speed < 1.0f) {
            s_anim.slow++;
            s_anim.swant += p;
            s_anim.scut += std::trunc(p);
        }
    }
    const uint32_t frame = rd32(kFrameTime);
    if (frame != g_mk_anim_lastdt) {
        g_mk_anim_lastdt = frame;
        s_anim.gt += ticks;
    }
    if (s_anim.gt < kReportTicks) return;
    mk_dbg("  [ANIMSTEP] %u object steps: the original's cut keeps %.1f%% of the animation time, %.1f%% for the %u "
           "at under full speed; here %.1f%%\n",
           s_anim.calls, percent(s_anim.cut, s_anim.want), percent(s_anim.scut, s_anim.swant), s_anim.slow,
           percent(carry_off() ? s_anim.cut : g_mk_anim_deliv, s_anim.want));
    const int off = s_anim.off;
    s_anim = {};
    s_anim.off = off;
    g_mk_anim_deliv = 0;
}

// The model's slot: the first of eight from its home that is its own or
// free, else the home slot taken over.
uint32_t slot_of(uint32_t model) {
    const uint32_t home = ((model >> 4) * 0x9E3779B1u) & (kSlots - 1);
    for (uint32_t k = 0; k < kProbes; k++) {
        const uint32_t s = (home + k) & (kSlots - 1);
        if (mk_animc_key[s] == model || mk_animc_key[s] == 0) return s;
    }
    mk_animc_frac[home] = 0.0f;
    mk_animc_key[home] = 0;
    return home;
}

}  // namespace

void anim_carry_reset() {
    for (uint32_t s = 0; s < kSlots; s++) mk_animc_key[s] = 0, mk_animc_frac[s] = 0.0f;
    s_anim = {};
    g_mk_anim_deliv = 0;
    g_mk_anim_lastdt = 0;
}

// The animation step of a model (ecx the model, [esp+4] the ticks; pops 4).
void sub_00028310() {
    const uint32_t model = g_ecx;
    const int32_t ticks = static_cast<int32_t>(vavodo_arg(0));
    if (model < 0x10000 || ticks < 1 || ticks > 99) {
        sub_00028310_gen();
        return;
    }
    const float speed = rdf(model + kSpeed);
    count(speed, ticks);
    if (carry_off() || std::isnan(speed) || std::fabs(speed) > 1000.0f) {
        sub_00028310_gen();
        return;
    }
    const uint32_t s = slot_of(model);
    double carry = 0.0;
    if (mk_animc_key[s] == model) {
        carry = mk_animc_frac[s];
    } else {
        mk_animc_key[s] = model;
    }
    const double u = static_cast<double>(speed) * ticks + carry;
    const double v = std::trunc(u), r = u - v;
    mk_animc_frac[s] = std::fabs(r) >= kWholeTick ? 0.0f : static_cast<float>(r);
    const float temporary = v == 0 ? 0.0f : static_cast<float>((v >= 0 ? v + 0.5 : v - 0.5) / ticks);
    wrf(model + kSpeed, temporary);
    sub_00028310_gen();
    g_mk_anim_deliv += static_cast<int32_t>(rd32(model + kStepTicks));
    if (std::bit_cast<uint32_t>(rdf(model + kSpeed)) == std::bit_cast<uint32_t>(temporary)) wrf(model + kSpeed, speed);
}
