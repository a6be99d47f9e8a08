// The rating meter of a hero's progress record: the progress step, the
// decay by band with the perfect phase and the aura request, the gain up to
// the ceiling, the penalty by band, the band limits read through the
// image's table and the tuning lookups.
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"

using namespace hero_progress;
using guest_words::f;

namespace {
constexpr uint32_t kL1 = 0x00171084;       // f32 band limits
constexpr uint32_t kL2 = 0x00175320;
constexpr uint32_t kL3 = 0x00175324;
constexpr uint32_t kZero = 0x0018AC58;     // f32 K0
constexpr uint32_t kCeiling = 0x001752A8;  // f32
constexpr uint32_t kGainScale = 0x00170590;  // f32
constexpr uint32_t kAuraRequest = 0x0043B191;  // u8
constexpr uint32_t kBandTable = 0x0009DA34;    // five code addresses
constexpr uint32_t kBands = 5;

// The tuning filled from the data tables the first time a factor is read.
void ensure_tuning(uint32_t p, uint32_t ra) {
    if (rd8(p + kTuningLoaded) != 0) return;
    g_ecx = p;
    vavodo_call(sub_0009D8E0, ra);
    wr8(p + kTuningLoaded, 1);
}

double factor(uint32_t p, uint32_t at, uint32_t ra) {
    ensure_tuning(p, ra);
    return f(p + at);
}

double lookup(vavodo_fn fn, uint32_t p, uint32_t i, uint32_t ra) {
    g_ecx = p;
    vavodo_call_args(fn, ra, {i});
    return vavodo_fpop();
}

void put_meter(uint32_t p, double m) { wrf(p + kMeter, vavodo_f32(m)); }
}  // namespace

// ecx record; (f32 dt): the level table loaded once, then the meter step;
// pops 4.
void sub_0009E080() {
    const uint32_t p = g_ecx, dt = vavodo_arg(0);
    if (rd8(kTableLoaded) == 0) vavodo_call(sub_0009DA50, 0x0009E081);
    g_ecx = p;
    vavodo_call_args(sub_0009DF70, 0x0009E082, {dt});
    vavodo_ret(4);
}

// ecx record; (f32 dt): the perfect phase runs down (the meter emptied at
// its end), or the meter decays by its band and a meter at L3 starts the
// phase; a negative meter becomes 0; the aura is requested while the phase
// runs; pops 4.
void sub_0009DF70_gen() {
    const uint32_t p = g_ecx;
    const double dt = static_cast<double>(vavodo_argf(0)), k0 = f(kZero);
    if (f(p + kPerfectTimer) > k0) {
        wrf(p + kPerfectTimer, vavodo_f32(f(p + kPerfectTimer) - dt));
        if (f(p + kPerfectTimer) <= k0) put_meter(p, 0.0);
    } else {
        double rate = f(p + kDecayRate);
        const double m = f(p + kMeter);
        if (m < f(kL1)) {
            rate *= factor(p, kDecayFactors + 12, 0x0009DF71);
        } else if (m < f(kL2)) {
            rate *= factor(p, kDecayFactors + 8, 0x0009DF73);
        } else if (m < f(kL3)) {
            rate *= lookup(sub_0009DE60, p, 1, 0x0009DF75);
        } else {
            wr32(p + kPerfectTimer, rd32(p + kPerfectLength));
        }
        put_meter(p, f(p + kMeter) - dt * rate);
    }
    if (f(p + kMeter) < k0) put_meter(p, 0.0);
    wr8(kAuraRequest, f(p + kPerfectTimer) > k0 ? 1 : 0);
    vavodo_ret(4);
}

// ecx record; (f32 amount): the meter raised by the scaled amount, held at
// the ceiling; pops 4.
void sub_0009D9D0_gen() {
    const uint32_t p = g_ecx;
    put_meter(p, f(p + kMeter) + f(kGainScale) * static_cast<double>(vavodo_argf(0)));
    if (f(p + kMeter) > f(kCeiling)) wr32(p + kMeter, rd32(kCeiling));
    vavodo_ret(4);
}

// ecx record; (a dword not read): outside the perfect phase the meter cut
// by its band's factor; pops 4.
void sub_0009DEC0_gen() {
    const uint32_t p = g_ecx;
    if (f(p + kPerfectTimer) > f(kZero)) {
        vavodo_ret(4);
        return;
    }
    const double m = f(p + kMeter);
    double by;
    if (m < f(kZero)) {
        by = factor(p, kPenaltyFactors + 12, 0x0009DEC1);
    } else if (m < f(kL1)) {
        by = factor(p, kPenaltyFactors + 8, 0x0009DEC3);
    } else if (m < f(kL2)) {
        by = lookup(sub_0009DE90, p, 1, 0x0009DEC5);
    } else {
        by = lookup(sub_0009DE90, p, 0, 0x0009DEC7);
    }
    put_meter(p, f(p + kMeter) * by);
    vavodo_ret(4);
}

// (band): the band's limit on the x87 stack as the image's table names it
// (K0 from band 5 on; a word that is no case run as a jump, logged); eax
// the band; pops 4.
void sub_0009DA00_gen() {
    const uint32_t band = vavodo_arg(0);
    g_eax = band;
    if (band >= kBands) {
        vavodo_fpush(f(kZero));
        vavodo_ret(4);
        return;
    }
    const uint32_t target = rd32(kBandTable + 4 * band);
    switch (target) {
    case 0x0009DA10: vavodo_fpush(f(kL3)); break;
    case 0x0009DA19: vavodo_fpush(f(kL2)); break;
    case 0x0009DA22: vavodo_fpush(f(kL1)); break;
    case 0x0009DA2B: vavodo_fpush(f(kZero)); break;
    default:
        VAVODO_LOG_ONCE("[HERO] band table word %08X for band %u names no limit\n", target, band);
        vavodo_ijump(target);
        return;
    }
    vavodo_ret(4);
}

// ecx record; (i): the decay factor i on the x87 stack, the tuning made
// sure of first; pops 4.
void sub_0009DE60() {
    vavodo_fpush(factor(g_ecx, kDecayFactors + 4 * vavodo_arg(0), 0x0009DE61));
    vavodo_ret(4);
}

// ecx record; (i): the penalty factor i on the x87 stack, the tuning made
// sure of first; pops 4.
void sub_0009DE90() {
    vavodo_fpush(factor(g_ecx, kPenaltyFactors + 4 * vavodo_arg(0), 0x0009DE91));
    vavodo_ret(4);
}
