// The HUD components' show and hide, the set-up by component that points a
// shown component's items at the level's pictures, and the small value
// setters of the level scripts. Caller-cleaned; results in eax.
#include "guest/app/hud.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

void result(uint32_t value) {
    g_eax = value;
    vavodo_ret();
}

// Component numbers come from level scripts and index 21-entry tables.
bool component_known(uint32_t component) {
    if (component < Hud::kComponents) return true;
    VAVODO_LOG_ONCE("[HUD] component %d outside 0-20\n", static_cast<int32_t>(component));
    return false;
}

void set_picture(uint32_t component, uint32_t n, uint32_t pic) {
    wr32(Hud::item(component, n) + MenuElement::kPicture, rd32(Hud::picture(pic)));
}

// Item 0 the frame picture, items 1 and 2 the bar picture with their right
// end at `right`, then the pictures from `first` on items 3 onwards.
void set_gauge(uint32_t component, uint32_t frame, int32_t right, uint32_t first, uint32_t count) {
    set_picture(component, 0, frame);
    for (uint32_t n = 1; n <= 2; n++) {
        set_picture(component, n, Hud::kBarPicture);
        wr32(Hud::item(component, n) + MenuElement::kX, static_cast<uint32_t>(right));
    }
    for (uint32_t k = 0; k < count; k++) set_picture(component, 3 + k, first + k);
}

void set_up(uint32_t component) {
    switch (component) {
    case 10:
        set_picture(10, 0, 94);
        set_picture(10, 1, Hud::kBarPicture);
        set_picture(10, 2, 95);
        for (uint32_t n = 3; n <= 10; n++) {
            set_picture(10, n, 96);
            wr8(Hud::item(10, n) + MenuElement::kOn, 0);
        }
        break;
    case 11:
        set_picture(11, 0, 80);
        set_picture(11, 1, Hud::kBarPicture);
        set_picture(11, 2, Hud::kBarPicture);
        for (uint32_t k = 0; k < 4; k++) set_picture(11, 3 + k, 81 + k);
        wr8(Hud::item(11, 1) + MenuElement::kOn, 0);
        break;
    case 12:
        set_picture(12, 0, 92);
        set_picture(12, 1, 91);
        set_picture(12, 2, 93);
        break;
    case 13: {
        set_picture(13, 0, 86);
        wr8(Hud::item(13, 0) + MenuElement::kOn, 1);
        set_picture(13, 2, 85);
        wr8(Hud::item(13, 2) + MenuElement::kOn, 1);
        set_picture(13, 3, 89);
        set_picture(13, 4, 90);
        const float full = rdf(Hud::kFullPie);
        wr32(Hud::item(13, 1) + MenuElement::kSweep, vavodo_bits(full));
        const double start = static_cast<double>(full) * static_cast<double>(rdf(Hud::kStartAngleFactor));
        wr32(Hud::item(13, 1) + MenuElement::kStartAngle, vavodo_bits(vavodo_f32(start)));
        break;
    }
    case 14: set_gauge(14, 74, 556, 70, 4); break;
    case 15: set_gauge(15, 79, 556, 75, 4); break;
    case 16: set_gauge(16, 69, 507, 63, 6); break;
    case 17: set_gauge(17, 101, 556, 97, 4); break;
    case 19: set_gauge(19, 106, 553, 102, 4); break;
    case 20: set_gauge(20, 113, 464, 107, 6); break;
    default: break;  // 0 to 9 and 18: the flag alone
    }
}

}  // namespace

// (v, on): component 12 forced to state v with a fresh pulse, or back to
// automatic with its items hidden.
void sub_000CC350() {
    const uint32_t v = vavodo_arg(0);
    const uint8_t on = static_cast<uint8_t>(vavodo_arg(1));
    wr8(Hud::kIndicatorForced, on);
    if (on != 0) {
        wr32(Hud::kIndicatorState, v);
        wr32(Hud::kIndicatorPulse, rd32(Hud::kPulseStart));
    } else {
        wr32(Hud::kIndicatorPulse, 0);
        for (uint32_t n = 0; n < 5; n++) wr8(Hud::item(12, n) + MenuElement::kOn, 0);
    }
    vavodo_ret();
}

// (component): shows the component and sets up its items; eax component -
// 10. The number comes from level scripts: outside 0..20 changes nothing.
void sub_000CC450() {
    const uint32_t component = vavodo_arg(0);
    if (component_known(component)) {
        wr8(Hud::kShowFlags + component, 1);
        set_up(component);
    }
    result(component - 10);
}

// (component): hides it; eax the component.
void sub_000CC820() {
    const uint32_t component = vavodo_arg(0);
    if (component_known(component)) wr8(Hud::kShowFlags + component, 0);
    result(component);
}

// (component, on): shows through the set-up or hides.
void sub_000CC830() {
    const uint32_t component = vavodo_arg(0);
    if (static_cast<uint8_t>(vavodo_arg(1)) != 0) {
        vavodo_call_cdecl(sub_000CC450, 0x000CC831, {component});
    } else if (component_known(component)) {
        wr8(Hud::kShowFlags + component, 0);
    }
    vavodo_ret();
}

// (target): component 10's target, its bar emptied and stepped towards an
// empty value of the new target; eax as the step leaves it.
void sub_000CC860() {
    const uint32_t target = vavodo_arg(0), bar = Hud::item(10, 1);
    wr32(Hud::kCounterTarget, target);
    wr32(bar + MenuElement::kW, 0);
    vavodo_call_cdecl(sub_000CBA90, 0x000CC861, {0, 0, target, static_cast<uint32_t>(Hud::kCounterBarWidth), bar});
    vavodo_ret();
}

// (v): component 10's value; with a target set, reaching it starts the
// blink and dropping below it again stops it.
void sub_000CC890() {
    const int32_t v = static_cast<int32_t>(vavodo_arg(0));
    const int32_t target = static_cast<int32_t>(rd32(Hud::kCounterTarget));
    wr32(Hud::kCounterValue, static_cast<uint32_t>(v));
    if (target != 0) {
        const uint8_t reached = rd8(Hud::kCounterReached);
        if (v >= target && reached == 0) {
            wr8(Hud::kCounterReached, 1);
            wrf(Hud::kCounterBlinkPeriod, 1.0f);
            wrf(Hud::kCounterBlinkTimer, 1.0f);
        } else if (v < target && reached == 1) {
            wr8(Hud::kCounterReached, 0);
            wrf(Hud::kCounterBlinkPeriod, 0.0f);
        }
    }
    vavodo_ret();
}

// (v): eax v, stored in a word only scripts read.
void sub_000CC8F0() {
    wr32(Hud::kScriptWordB, vavodo_arg(0));
    result(vavodo_arg(0));
}

// eax component 10's target.
void sub_000CC900() { result(rd32(Hud::kCounterTarget)); }

// eax component 10's value.
void sub_000CC910() { result(rd32(Hud::kCounterValue)); }

// (v): eax v, stored in a word only scripts read.
void sub_000CC920() {
    wr32(Hud::kScriptWordC, vavodo_arg(0));
    result(vavodo_arg(0));
}

// (v): eax v, component 13's count.
void sub_000CC930() {
    wr32(Hud::kCountdownCount, vavodo_arg(0));
    result(vavodo_arg(0));
}

// (v): eax v, stored in a word only scripts read.
void sub_000CC940() {
    wr32(Hud::kScriptWordE, vavodo_arg(0));
    result(vavodo_arg(0));
}

// (component, v): tracked character 0's blink period (component 2, eax 0)
// or the script word (component 13, eax v); else eax component - 13.
void sub_000CC950() {
    const uint32_t component = vavodo_arg(0), v = vavodo_arg(1);
    if (component == 2) {
        wr32(Hud::blink_period(0), v);
        result(0);
    } else if (component == 13) {
        wr32(Hud::kScriptWordE, v);
        result(v);
    } else {
        result(component - 13);
    }
}

// (v): eax v, component 13's full time (float bits).
void sub_000CC980() {
    wr32(Hud::kCountdownFull, vavodo_arg(0));
    result(vavodo_arg(0));
}

// (v): eax v, component 13's time left (float bits).
void sub_000CC990() {
    wr32(Hud::kCountdownLeft, vavodo_arg(0));
    result(vavodo_arg(0));
}

// (n, on): mark n of component 10 on or off; eax 220 n.
void sub_000CC9A0() {
    const uint32_t n = vavodo_arg(0);
    wr8(Hud::item(10, Hud::kFirstMark + n) + MenuElement::kOn, static_cast<uint8_t>(vavodo_arg(1)));
    result(MenuElement::kBytes * n);
}

// eax component 13's count after one step down while positive.
void sub_000CCA40() {
    int32_t count = static_cast<int32_t>(rd32(Hud::kCountdownCount));
    if (count > 0) wr32(Hud::kCountdownCount, static_cast<uint32_t>(--count));
    result(static_cast<uint32_t>(count));
}

// (n): the new progress number; a change restarts its timer.
void sub_000CCB00() {
    const uint32_t n = vavodo_arg(0), previous = rd32(Hud::kProgressNumber);
    wr32(Hud::kProgressPrevious, previous);
    wr32(Hud::kProgressNumber, n);
    if (n != previous) wr32(Hud::kProgressChangeTimer, rd32(Hud::kProgressChangeTime));
    vavodo_ret();
}
