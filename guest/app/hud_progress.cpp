// HUD component 18: the progress line "text, number, text, 20" whose
// number cross-fades when it changes (the old one fading out, then the new
// one in). Caller-cleaned.
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "guest/app/string_text.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

constexpr uint32_t kSeparator = 0x00173E3C;  // 8-bit, widened before use
constexpr uint32_t kFirstText = 120, kSecondText = 28, kOutOf = 20;
constexpr uint32_t kLineUnits = 64, kPieceBytes = 256;

// Appends through the game's append while the piece fits the item's
// buffer; a longer piece (a string table's text is package data) is cut by
// the bounded copy so the line never runs past the buffer.
void append(uint32_t buffer, uint32_t source, uint32_t ra) {
    const uint32_t used = vavodo_guest_wstrlen(buffer, kLineUnits);
    const uint32_t piece = source == 0 ? 0 : vavodo_guest_wstrlen(source, kLineUnits);
    if (used + piece < kLineUnits) {
        vavodo_call_cdecl(sub_000C9150, ra, {buffer, source});
        return;
    }
    VAVODO_LOG_ONCE("[HUD] progress line longer than %u units: cut\n", kLineUnits - 1);
    if (used < kLineUnits - 1)
        vavodo_call_cdecl(sub_000C90D0, ra, {buffer + 2 * used, source, kLineUnits - used});
}

}  // namespace

// Component 18: the number shown and its alpha by the change timer, then
// the line written into the item's own buffer.
void sub_000CF1B0() {
    const uint32_t line = Hud::item(18, 0);
    const uint32_t buffer = line + MenuElement::kTextBuf;
    int32_t alpha = 255;
    uint32_t number = rd32(Hud::kProgressNumber);
    const float zero = rdf(Hud::kZero);
    if (rdf(Hud::kProgressChangeTimer) > zero) {
        const float t = vavodo_f32(static_cast<double>(rdf(Hud::kProgressChangeTimer)) - rdf(Hud::kFrameTime));
        wrf(Hud::kProgressChangeTimer, t);
        const double e = static_cast<double>(rdf(Hud::kHalf)) * rdf(Hud::kProgressChangeTime);
        const double k255 = rdf(Hud::kAlphaScale);
        if (t >= e) {
            alpha = text::guest_to_int(k255 * (t - e) / e, 0x000CF1B1);
            number = rd32(Hud::kProgressPrevious);
        } else if (t > zero) {
            alpha = text::guest_to_int(k255 * (rdf(Hud::kOne) - t / e), 0x000CF1B2);
        }
    }
    app::set_alpha(line, alpha);

    const uint32_t mark = g_esp;
    const uint32_t separator = vavodo_locals(kPieceBytes, 4), digits = vavodo_locals(kPieceBytes, 4);
    vavodo_call_cdecl(sub_000C9080, 0x000CF1B3, {kSeparator, separator});
    vavodo_call_cdecl(sub_000C90D0, 0x000CF1B5, {buffer, app::string_text(kFirstText, 0x000CF1B4), kLineUnits});
    const auto append_number = [&](uint32_t value) {
        vavodo_call_cdecl(sub_000C91A0, 0x000CF1B6, {digits, value});
        append(buffer, digits, 0x000CF1B7);
    };
    append(buffer, separator, 0x000CF1B8);
    append_number(number);
    append(buffer, separator, 0x000CF1B8);
    append(buffer, app::string_text(kSecondText, 0x000CF1B4), 0x000CF1B9);
    append(buffer, separator, 0x000CF1B8);
    append_number(kOutOf);
    vavodo_locals_release(mark);
    vavodo_ret();
}
