// The load-game screen's per-state pieces: the slot rows' visibility by
// mode and the message list for a message state.
#include "guest/screens/load_game_screen.h"
#include "guest/screens/slot_list_elements.h"
#include "runtime/vavodo.h"

using screens::LoadGameElements;
using screens::LoadGameScreen;

namespace {

// The message case table: one case per message state 1 to 4.
const uint32_t kMessageCases = 0x78284;
const uint32_t kCaseA = 0x781F7, kCaseB = 0x78219, kCaseC = 0x7823C, kCaseD = 0x7825F;
const uint32_t kTitle = LoadGameScreen::kListA + 0x1C8;

}  // namespace

// ecx screen: the rows hidden without a list, shown with the selection lit
// with one; another mode changes nothing (eax mode - 1).
void sub_00078100() {
    const uint32_t screen = g_ecx;
    const uint32_t mode = rd32(screen + LoadGameScreen::kMode);
    if (mode == 0)
        screens::set_slot_lines(LoadGameElements::kFirst, false, 0);
    else if (mode == 1)
        screens::set_slot_lines(LoadGameElements::kFirst, true, rd32(screen + LoadGameScreen::kSelected));
    else
        g_eax = mode - 1;
    vavodo_ret();
}

// ecx screen: for message states 1 to 4 the message list emptied and its
// title the state's text (one more with the variant flag).
void sub_000781E0() {
    const uint32_t screen = g_ecx;
    const uint32_t state = rd32(screen + LoadGameScreen::kState);
    if (state - 1 >= 4) {
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kMessageCases + 4 * (state - 1));
    uint32_t text = 0;
    switch (target) {
    case kCaseA: text = 274; break;
    case kCaseB: text = 297; break;
    case kCaseC: text = 291; break;
    case kCaseD: text = 294; break;
    default: g_ecx = screen; vavodo_ijump(target); return;
    }
    g_ecx = screen + LoadGameScreen::kListA;
    vavodo_call(sub_000D04B0, 0x000781E1);
    wr32(screen + kTitle, text + (rd32(screen + LoadGameScreen::kVariant) != 0 ? 1 : 0));
    vavodo_ret();
}
