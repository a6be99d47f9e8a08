// The hero's meter dial (component 1, items 5 to 9): the pie's sweep by the
// meter, the mark on its rim that lights up on every rise and fades, and
// the three glow pictures that pulse with the Perfect value. One dial's
// state is those five items and the meter, previous meter and glow timer
// words: the co-op HUD swaps them around a second run for another player.

#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "guest/crt/crt_fmod.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

constexpr uint32_t kDial = Hud::item(1, 5), kMark = Hud::item(1, 6);
constexpr uint32_t kGlows[3] = {Hud::item(1, 7), Hud::item(1, 8), Hud::item(1, 9)};

constexpr uint32_t kSweepTrim = 0x17B670;     // f64 taken off the full pie angle
constexpr uint32_t kMarkGlowTime = 0x17B574;  // f32: a rise's fade
constexpr uint32_t kReversal = 0x170334;      // f32: a reversed pie's factor
constexpr uint32_t kMarkOffset = 0x1711FC;    // f32: the mark's corner from its centre
constexpr int32_t kMarkInset = 8;             // pixels inside the rim

constexpr uint32_t kPulseLength = 0x17B628;   // f64
constexpr uint32_t kPulseTurn = 0x174EFC;     // f32: rising up to it, falling after
constexpr uint32_t kPulseRate = 0x17B620, kPulseBase = 0x17B618, kPulseSpan = 0x17B61C;  // f32
constexpr uint32_t kPerfectSound = 2737;

constexpr uint32_t kMeterField = 0x04, kPerfectField = 0x5C, kPerfectMaxField = 0x60;

uint32_t hero_field(uint32_t field, uint32_t ra) {
    vavodo_call(sub_00098EE0, ra);
    return g_eax + field;
}

}  // namespace

// The mark: its glow running down (alpha by the share left) and its place
// 8 pixels inside the rim at the end of the sweep, every frame. The
// radius goes through the caller's stack slot above the return address.
// Entry 0x000CE2FE: eax the mark's x, st0 the angle, st1 the dial's y,
// [esp+4] the radius as a float.
static void body_000CE250(int at) {
    switch (at) {
    case 0: break;
    case 1: goto mark_y;
    }
    {
        const float g = rdf(Hud::kMeterGlow);
        if (g > rdf(Hud::kZero)) {
            const float left = vavodo_f32(static_cast<double>(g) - rdf(Hud::kFrameTime));
            wrf(Hud::kMeterGlow, left);
            if (rdf(Hud::kMeterGlow) > rdf(Hud::kZero)) {
                const double share = static_cast<double>(rdf(Hud::kMeterGlow)) / rdf(kMarkGlowTime);
                app::set_alpha(kMark, text::guest_to_int(share * rdf(Hud::kAlphaScale), 0x000CE251));
            } else {
                wr8(kMark + MenuElement::kOn, 0);
            }
        } else {
            wr8(kMark + MenuElement::kOn, 0);
        }
        double a = rdf(kDial + MenuElement::kSweep);
        if (rd32(kDial + MenuElement::kH) == 1) a *= rdf(kReversal);
        const double angle = rdf(kDial + MenuElement::kStartAngle) + a;
        const int32_t radius = static_cast<int32_t>(rd32(kDial + MenuElement::kW) - kMarkInset);
        wrf(g_esp + 4, vavodo_f32(static_cast<double>(radius)));
        const double x = static_cast<int32_t>(rd32(kDial + MenuElement::kX)) +
                         static_cast<double>(rdf(g_esp + 4)) * rc_cos(angle) - rdf(kMarkOffset);
        text::guest_to_int(x, 0x000CE252);
        vavodo_fpush(static_cast<double>(static_cast<int32_t>(rd32(kDial + MenuElement::kY))));
        vavodo_fpush(angle);
    }
mark_y:
    VAVODO_LABEL(0x000CE2FE);
    wr32(kMark + MenuElement::kX, g_eax);
    {
        const double angle = vavodo_fpop(), y = vavodo_fpop();
        const double at_y = y - static_cast<double>(rdf(g_esp + 4)) * rc_sin(angle) - rdf(kMarkOffset);
        wr32(kMark + MenuElement::kY, static_cast<uint32_t>(text::guest_to_int(at_y, 0x000CE2FF)));
    }
    vavodo_ret();
}
void sub_000CE250() { body_000CE250(0); }
void sub_000CE2FE() { body_000CE250(1); }

// The Perfect glow: the sound while the value is at its maximum; the glow
// pictures hidden and the dial opaque at zero or below, else pulsing with
// the value modulo the pulse length (the first rise fading the dial in).
void sub_000CD420() {
    const float most = rdf(hero_field(kPerfectMaxField, 0x000CD421));
    const float perfect = rdf(hero_field(kPerfectField, 0x000CD422));
    if (perfect == most)
        vavodo_call_cdecl(sub_000C3640, 0x000CD423,
                          {kPerfectSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
    if (!(perfect > rdf(Hud::kZero))) {
        app::set_alpha(kDial, 255);
        for (uint32_t glow : kGlows) wr8(glow + MenuElement::kOn, 0);
        vavodo_ret();
        return;
    }
    for (uint32_t glow : kGlows) wr8(glow + MenuElement::kOn, 1);
    const double r = crt::fmod_call(static_cast<double>(perfect), rdd(kPulseLength), 0x000CD424);
    const double turn = rdf(kPulseTurn), rate = rdf(kPulseRate), base = rdf(kPulseBase), span = rdf(kPulseSpan);
    int32_t alpha;
    if (r > turn) {
        alpha = text::guest_to_int(base + span * (rdf(Hud::kOne) - (r - turn) * rate), 0x000CD425);
    } else if (perfect <= turn) {
        alpha = text::guest_to_int(r * rate * rdf(Hud::kAlphaScale), 0x000CD426);
        app::set_alpha(kDial, alpha);
    } else {
        alpha = text::guest_to_int(base + r * rate * span, 0x000CD427);
    }
    for (uint32_t glow : kGlows) app::set_alpha(glow, alpha);
    vavodo_ret();
}

// The meter update: the meter read, the sweep as its share of the scale
// (kept for a negative meter or no scale), the mark's glow restarted on a
// strict rise, then the mark and the Perfect glow. The slot kept below the
// return address is the mark's scratch word.
void sub_000CF910_gen() {
    wr32(Hud::kMeterPrevious, rd32(Hud::kMeter));
    wr32(Hud::kMeter, rd32(hero_field(kMeterField, 0x000CF911)));
    const float meter = rdf(Hud::kMeter), scale = rdf(Hud::kMeterScale), zero = rdf(Hud::kZero);
    if (!(scale <= zero) && !(meter < zero)) {
        const double sweep =
            static_cast<double>(meter) / scale * (static_cast<double>(rdf(Hud::kFullPie)) - rdd(kSweepTrim));
        wrf(kDial + MenuElement::kSweep, vavodo_f32(sweep));
    }
    if (meter > rdf(Hud::kMeterPrevious)) {
        wr32(Hud::kMeterGlow, rd32(kMarkGlowTime));
        wr8(kMark + MenuElement::kOn, 1);
    }
    const uint32_t mark = g_esp;
    vavodo_locals(4, 4);
    vavodo_call(sub_000CE250, 0x000CF912);
    vavodo_locals_release(mark);
    vavodo_jump(sub_000CD420);
}
