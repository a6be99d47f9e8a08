// HUD component 1's experience side: the coloured popup the hero code
// starts, its animation, the gain segment of a vertical bar and the
// special-move name popup. Caller-cleaned.
#include "guest/app/hud.h"
#include "guest/app/hud_steps.h"
#include "guest/app/menu_panel.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

namespace {

uint32_t item(uint32_t n) { return Hud::item(1, n); }

void show(uint32_t n, uint8_t on) { wr8(item(n) + MenuElement::kOn, on); }

uint32_t string_text(uint32_t id, uint32_t ra) {
    g_ecx = app::PanelTables::kStringTable;
    vavodo_call_args(sub_0003FA60, ra, {id});
    return g_eax;
}

}  // namespace

// Starts the coloured popup of `kind`; kinds past 3 keep the last colour and text.
void sub_000CB9D0() {
    const uint32_t kind = vavodo_arg(0);
    wr32(Hud::kKindPopupTimer, rd32(Hud::kKindPopupTime));
    show(10, 1);
    show(14, 1);
    static constexpr uint32_t kColours[4] = {0xFF3E6E66, 0xFFC1C5B9, 0xFF5175A7, 0xFF383994};
    if (kind <= 3) {
        wr32(item(14) + MenuElement::kColour, kColours[kind]);
        wr32(item(14) + MenuElement::kText, string_text(450 + kind, 0x000CB9D1));
    }
    vavodo_ret();
}
