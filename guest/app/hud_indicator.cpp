// HUD component 12: the pulsing indicator of the player's target, three
// pictures and two text lines in one of three forms, chosen by the scripts
// (forced) or by the two target values the player's lock gives, and pulsed
// in and out. Caller-cleaned.
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "guest/app/string_text.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

uint32_t item(uint32_t n) { return Hud::item(12, n); }

// Which picture of items 0, 1, 2 is on and the two lines' text ids.
struct Form {
    uint8_t on[3];
    uint32_t first, second;
};
constexpr Form kFormA = {{1, 0, 0}, 464, 465};
constexpr Form kFormB = {{0, 1, 0}, 462, 0};
constexpr Form kFormC = {{0, 0, 1}, 460, 463};

constexpr int32_t kFirstKind = 2, kSecondKind = 26, kSecondKindMark = 45;

void lines_on() {
    for (uint32_t n : {3u, 4u}) wr8(item(n) + MenuElement::kOn, 1);
}

void show(const Form& f) {
    for (uint32_t n = 0; n < 3; n++) wr8(item(n) + MenuElement::kOn, f.on[n]);
    lines_on();
    wr32(item(3) + MenuElement::kText, app::string_text(f.first, 0x000CE473));
    wr32(item(4) + MenuElement::kText, app::string_text(f.second, 0x000CE473));
}

void restart_pulse() { wr32(Hud::kIndicatorPulse, rd32(Hud::kPulseStart)); }

}  // namespace

// Component 12: the form by the forced state, or on a change of the
// target's kind or mark; then the pulse's alpha on every item.
void sub_000CE470() {
    vavodo_call(sub_00098860, 0x000CE471);
    const int32_t kind = static_cast<int32_t>(g_eax);
    vavodo_call(sub_00098890, 0x000CE472);
    const int32_t mark = static_cast<int32_t>(g_eax);
    if (rd8(Hud::kIndicatorForced) != 0) {
        switch (rd32(Hud::kIndicatorState)) {
        case 0: show(kFormA); break;
        case 1: show(kFormB); break;
        case 2: show(kFormC); break;
        default: break;
        }
    } else if (kind != static_cast<int32_t>(rd32(Hud::kIndicatorSeenB))) {
        wr32(Hud::kIndicatorSeenB, static_cast<uint32_t>(kind));
        restart_pulse();
        if (kind == kFirstKind) {
            show(kFormA);
        } else if (kind == kSecondKind) {
            show(mark == kSecondKindMark ? kFormB : kFormC);
        } else {
            for (uint32_t n = 0; n < 5; n++) wr8(item(n) + MenuElement::kOn, 0);
        }
    } else if (mark != static_cast<int32_t>(rd32(Hud::kIndicatorSeenA))) {
        if (kind == kSecondKind) {
            if (mark == kSecondKindMark)
                show(kFormB);
            else if (static_cast<int32_t>(rd32(Hud::kIndicatorSeenA)) == kSecondKindMark)
                show(kFormC);
            else
                lines_on();
        }
        wr32(Hud::kIndicatorSeenA, static_cast<uint32_t>(mark));
        restart_pulse();
    }
    float t = vavodo_f32(static_cast<double>(rdf(Hud::kIndicatorPulse)) - rdf(Hud::kFrameTime));
    if (t < rdf(Hud::kZero)) t = rdf(Hud::kPulseStart);
    wrf(Hud::kIndicatorPulse, t);
    const double n = static_cast<double>(rdf(Hud::kHalf)) * rdf(Hud::kPulseStart), k255 = rdf(Hud::kAlphaScale);
    const double share = t < n ? t / n : rdf(Hud::kOne) - (t - n) / n;
    const int32_t alpha = text::guest_to_int(share * k255, 0x000CE474);
    for (uint32_t k = 0; k < 5; k++) app::set_alpha(item(k), alpha);
    vavodo_ret();
}
