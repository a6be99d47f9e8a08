// The hero's meter dial (component 1, items 5 to 9): the pie's sweep by the
// meter, the mark on its rim that lights up on every rise and fades, and
// the three glow pictures that pulse with the Perfect value. One dial's
// state is those five items and the meter, previous meter and glow timer
// words: the co-op HUD swaps them around a second run for another player.
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

constexpr uint32_t kDial = Hud::item(1, 5), kMark = Hud::item(1, 6);

constexpr uint32_t kMarkGlowTime = 0x17B574;  // f32: a rise's fade
constexpr uint32_t kReversal = 0x170334;      // f32: a reversed pie's factor
constexpr uint32_t kMarkOffset = 0x1711FC;    // f32: the mark's corner from its centre
constexpr int32_t kMarkInset = 8;             // pixels inside the rim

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
