// Screen popups: the reset at world set-up, the ageing of every active
// record by the world update (rise with a fade in and out, or rise with a
// pulse) and the drawing of the active ones at their owner's projected
// point, a black shadow 2 pixels right and 1 below the text.
#include <cstdint>

#include "guest/app/menu_element.h"
#include "guest/app/screen_popups.h"
#include "guest/scene/view_math.h"
#include "guest/text/float_to_int.h"
#include "runtime/vavodo.h"

using app::ScreenPopup;
using app::TextState;

namespace {

// Animates and draws short floating texts kept in a fixed table of guest records. sub_000CA210
// passes each active record to sub_000C9DC0, and age then writes the height and alpha that
// sub_000C9EE0 reads when sub_000CA250 draws that record. The active byte ends a popup's life, but
// the shared active count is lowered in sub_000CA210 alone, so ageing a record directly through
// sub_000C9DC0 leaves the count unchanged. Because that count gates the whole drawing pass, it has
// to stay in step with the active bytes.
void age(uint32_t p, int32_t t, uint32_t ra) {
    const int32_t remaining = static_cast<int32_t>(rd32(p + ScreenPopup::kRemaining)) - t;
    wr32(p + ScreenPopup::kRemaining, static_cast<uint32_t>(remaining));
    // A remaining time of exactly 0 still counts as alive and gets its final height; a negative
    // one ends the popup with height and alpha left as they were.
    if (remaining < 0) {
        wr8(p + ScreenPopup::kActive, 0);
        return;
    }
    const int32_t total = static_cast<int32_t>(rd32(p + ScreenPopup::kTotal));
    const double elapsed = static_cast<double>(total - remaining);
    const double start = rdf(p + ScreenPopup::kStartHeight);
    const int32_t mode = static_cast<int32_t>(rd32(p + ScreenPopup::kMode));
    if (mode == 0) {
        // The height is recomputed from the start height and the whole elapsed time on each call,
        // so f32 rounding does not build up.
        const double rise = elapsed * (static_cast<double>(rdf(ScreenPopup::kRiseFade)) / total);
        wrf(p + ScreenPopup::kWorldZ, vavodo_f32(start + rise));
        // With a total of 100, half is 50: at 75 remaining the alpha is 255 - A * 0.5 and
        // climbing, at 25 it is A * 0.5 and falling, and at 0 it is 0.
        const int32_t half = total / 2;
        const double a = rdf(ScreenPopup::kFadeScale);
        int32_t alpha;
        if (remaining < half) {
            alpha = text::guest_to_int(a * (static_cast<double>(remaining) / half), ra);
        } else {
            alpha = 255 - text::guest_to_int(a * (static_cast<double>(remaining - half) / half), ra + 1);
        }
        wr8(p + ScreenPopup::kAlpha, static_cast<uint8_t>(alpha));
    } else if (mode == 3) {
        const double rise = elapsed * (static_cast<double>(rdf(ScreenPopup::kRisePulse)) / total);
        wrf(p + ScreenPopup::kWorldZ, vavodo_f32(start + rise));
        int32_t level = static_cast<int32_t>(rd32(p + ScreenPopup::kPulseLevel));
        int32_t step = static_cast<int32_t>(rd32(p + ScreenPopup::kPulseStep));
        const double scale =
            static_cast<double>(rdf(ScreenPopup::kPulseScale)) * static_cast<double>(rdf(ScreenPopup::kPulseScale2));
        // The alpha uses the level before this call's step, and the level moves one step per call
        // whatever the elapsed time.
        wr8(p + ScreenPopup::kAlpha, static_cast<uint8_t>(text::guest_to_int(scale * level, ra + 2)));
        level += step;
        // Level 10 with step 1 reaches 11, is set back to 10 and the step becomes -1, so the next
        // call shows 10 again before 9.
        if (level > 10) {
            level = 10;
            step = -step;
        } else if (level < 0) {
            level = 0;
            step = -step;
        }
        wr32(p + ScreenPopup::kPulseLevel, static_cast<uint32_t>(level));
        wr32(p + ScreenPopup::kPulseStep, static_cast<uint32_t>(step));
    }
}

// Guest words of the text box for one string.
void draw_text(uint32_t text, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t ra) {
    wr32(TextState::kColour, colour);
    wr32(TextState::kBox, static_cast<uint32_t>(x));
    wr32(TextState::kBox + 4, static_cast<uint32_t>(y));
    wr32(TextState::kBox + 8, static_cast<uint32_t>(w));
    wr32(TextState::kBox + 12, static_cast<uint32_t>(h));
    // The three calls use ra to ra + 2, so callers space their values by 3.
    vavodo_call(sub_0003EDB0, ra);
    vavodo_call_cdecl(sub_0003F1C0, ra + 1, {text});
    vavodo_call(sub_0003F4A0, ra + 2);
}

}  // namespace

// Every record back to its reset values; the active count is left alone.
void sub_000C9D80() {
    for (uint32_t n = 0; n < ScreenPopup::kCount; n++) {
        const uint32_t p = ScreenPopup::record(n);
        wr8(p + ScreenPopup::kActive, 0);
        wr16(p + ScreenPopup::kText, 0);
        wr32(p + ScreenPopup::kRemaining, 0);
        wr32(p + ScreenPopup::kColour, 0xFFFFFFFF);
        // As an i32 this is -1, which matches neither animated mode, so age would only count the
        // time down.
        wr32(p + ScreenPopup::kMode, 0xFFFFFFFF);
        wr32(p + ScreenPopup::kPulseLevel, 0);
        wr32(p + ScreenPopup::kTotal, 0);
        wr32(p + ScreenPopup::kPulseStep, 1);
        wr32(p + ScreenPopup::kOwner, 0);
    }
    vavodo_ret();
}

// ecx record; (elapsed): ages one popup. Pops 4.
void sub_000C9DC0() {
    age(g_ecx, static_cast<int32_t>(vavodo_arg(0)), 0x000C9DC1);
    vavodo_ret(4);
}

// (elapsed): ages every active record, uncounting those that ended.
// Caller-cleaned.
void sub_000CA210() {
    const uint32_t t = vavodo_arg(0);
    for (uint32_t n = 0; n < ScreenPopup::kCount; n++) {
        const uint32_t p = ScreenPopup::record(n);
        if (rd8(p + ScreenPopup::kActive) == 0) continue;
        g_ecx = p;
        vavodo_call_args(sub_000C9DC0, 0x000CA211, {t});
        // Inactive records were skipped above, so a zero here means this call ended the popup and
        // it is uncounted once.
        if (rd8(p + ScreenPopup::kActive) == 0)
            wr8(ScreenPopup::kActiveCount, static_cast<uint8_t>(rd8(ScreenPopup::kActiveCount) - 1));
    }
    vavodo_ret();
}

// ecx record: the popup at its world point's projection, clamped into the
// screen, its shadow first.
void sub_000C9EE0() {
    // The record is kept in a local because ecx is reloaded for the calls below.
    const uint32_t p = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t identity = vavodo_locals(3 * 64, 16);
    const uint32_t product = identity + 64, projected = identity + 128;
    scene::set_identity(identity);
    g_ecx = identity;
    vavodo_call_args(sub_0001FF40, 0x000C9EE1,
                     {rd32(p + ScreenPopup::kWorld), rd32(p + ScreenPopup::kWorld + 4), rd32(p + ScreenPopup::kWorldZ)});
    const uint32_t view = rd32(rd32(ScreenPopup::kWorldObject) + ScreenPopup::kWorldView);
    g_ecx = view;
    vavodo_call(sub_0004EAF0, 0x000C9EE2);
    vavodo_call_args(sub_000FF246, 0x000C9EE3, {product, identity, g_eax});
    g_ecx = view;
    vavodo_call(sub_0004EB00, 0x000C9EE4);
    vavodo_call_args(sub_000FF246, 0x000C9EE5, {projected, product, g_eax});
    const double x = rdf(scene::element(projected, 3, 0)), y = rdf(scene::element(projected, 3, 1));
    const double w = rdf(scene::element(projected, 3, 3));
    const double k = rdf(ScreenPopup::kOne), s = rdf(ScreenPopup::kScreenHalfWidth);
    const double t = rdf(ScreenPopup::kScreenHalfHeight);
    const int32_t sx = text::guest_to_int(s * (k + x * (k / w)), 0x000C9EE6);
    // Y is subtracted, so a positive y / w lands above the screen's centre line, while y = 0 gives
    // T.
    int32_t py = text::guest_to_int(t - t * y * (k / w), 0x000C9EE7);
    vavodo_locals_release(mark);

    const uint32_t text = p + ScreenPopup::kText;
    int32_t width = 0;
    for (uint32_t u = text; rd16(u) != 0; u += 2) {
        vavodo_call_cdecl(sub_0003ED60, 0x000C9EE8, {0, rd16(u)});
        width += static_cast<int32_t>(g_eax);
    }
    vavodo_call_cdecl(sub_0003ED50, 0x000C9EE9, {0});
    const int32_t lh = static_cast<int32_t>(g_eax);
    int32_t px = sx - width / 2;
    // The right limit is applied before the left, so the left wins for wide text: a width of 600
    // gives -10, then 80. At width 100 and sx 600, px goes from 550 to 490.
    if (static_cast<uint32_t>(px + width) >= 592) px = 590 - width;
    if (px < 81) px = 80;
    if (static_cast<uint32_t>(py + lh) >= 444) py = 442 - lh;
    if (py < 41) py = 40;

    vavodo_call(sub_0003ED90, 0x000C9EEA);
    wr32(TextState::kAlignX, 0);
    wr32(TextState::kAlignY, 0);
    const uint32_t colour = rd32(p + ScreenPopup::kColour);
    // Masking keeps the alpha byte, so the black shadow fades with its text. The limits above
    // apply to the shadow; the text sits 2 left and 1 up from it.
    draw_text(text, colour & 0xFF000000u, px, py, width, lh, 0x000C9EEB);
    draw_text(text, colour, px - 2, py - 1, width, lh, 0x000C9EEE);
    vavodo_call(sub_0003EDD0, 0x000C9EF1);
    vavodo_ret();
}

// Draws the active popups whose owner is in the drawable state, unless the
// active count is 0 or below.
void sub_000CA250() {
    if (static_cast<int8_t>(rd8(ScreenPopup::kActiveCount)) > 0) {
        for (uint32_t n = 0; n < ScreenPopup::kCount; n++) {
            const uint32_t p = ScreenPopup::record(n);
            if (rd8(p + ScreenPopup::kActive) == 0) continue;
            const uint32_t owner = rd32(p + ScreenPopup::kOwner);
            // This test must precede the flag read, which uses the owner as an address.
            if (owner == 0) continue;
            // Comparing with the full mask requires all of its bits, not just one.
            if ((rd32(owner + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
                game_object::flag::kActiveAndTriggerable)
                continue;
            g_ecx = p;
            vavodo_call(sub_000C9EE0, 0x000CA251);
        }
    }
    vavodo_ret();
}
