// The load-game screen's draw: the element rows while a mode shows them,
// the element objects, then the held list and the message of a message
// state. The entry 0x781B1 continues after the element objects with the
// held byte in al and the screen in edi.
#include "guest/screens/load_game_screen.h"
#include "runtime/vavodo.h"

using screens::LoadGameElements;
using screens::LoadGameScreen;

namespace {

const uint32_t kFrameTime = 0x4B8BA0;  // float seconds

}  // namespace

// ecx screen: pops 0; the saved edi sits above the return address at the
// entry.
static void body_00078170(int at) {
    switch (at) {
    case 0: break;
    case 1: goto lists;
    }
    vavodo_push32(g_edi);
    g_edi = g_ecx;
    if (rd32(g_edi + LoadGameScreen::kMode) <= 1) {
        for (uint32_t e = 0; e < LoadGameElements::kCount; e++) {
            g_ecx = LoadGameElements::element(e);
            vavodo_call(sub_000C8940, 0x00078171);
        }
    }
    g_ecx = screens::LoadGameGlobals::kElementArray;
    vavodo_call_args(sub_000CB490, 0x00078172, {rd32(kFrameTime)});
    g_eax = (g_eax & 0xFFFFFF00u) | rd8(g_edi + LoadGameScreen::kListBHeld);
    VAVODO_LABEL(0x000781B1);
lists:
    if ((g_eax & 0xFF) != 0) {
        g_ecx = g_edi + LoadGameScreen::kListB;
        vavodo_call(sub_000C9B60, 0x00078173);
    }
    {
        // States 0, 5 and 6 show no message.
        const uint32_t state = rd32(g_edi + LoadGameScreen::kState);
        if (state - 1 <= 3 || state > 6) {
            g_ecx = g_edi + LoadGameScreen::kListA;
            vavodo_call(sub_000C9B60, 0x00078174);
        }
    }
    g_edi = vavodo_pop32();
    vavodo_ret();
}

void sub_00078170() { body_00078170(0); }
void sub_000781B1() { body_00078170(1); }
