// The load-game screen's record set-up and its saved-game list: the
// constructor, the init that copies the element rows, and the list fill
// after the saves were read.
#include "guest/screens/load_game_screen.h"
#include "guest/screens/slot_list_elements.h"
#include "runtime/vavodo.h"

using screens::LoadGameElements;
using screens::LoadGameGlobals;
using screens::LoadGameScreen;

namespace {

const uint32_t kSaveFiles = 0x6B9AC0;

}  // namespace

// ecx screen: the base, the vtable and both lists; eax the screen.
void sub_000784B0() {
    const uint32_t screen = g_ecx;
    screens::construct_slot_screen(screen, LoadGameScreen::kVtable, LoadGameScreen::kListA, LoadGameScreen::kListB,
                                   0x000784B1);
    g_eax = screen;
    vavodo_ret();
}

// ecx screen: the fifteen element rows from their templates, list A
// emptied, no countdown.
void sub_000780D0() {
    const uint32_t screen = g_ecx;
    screens::copy_element_rows(LoadGameElements::kTemplates, LoadGameElements::kFirst, 0x000780D1);
    g_ecx = screen + LoadGameScreen::kListA;
    vavodo_call(sub_000D04B0, 0x000780D2);
    wrf(screen + LoadGameScreen::kCountdown, 0.0f);
    vavodo_ret();
}

// ecx screen: one row per saved game the file layer lists (ten at most),
// the other rows empty, the list shown with the first row selected.
void sub_00078370() {
    const uint32_t screen = g_ecx;
    if (rd8(LoadGameGlobals::kAudioFadeEnded) == 0) {
        vavodo_call(sub_000C3610, 0x00078371);
        wr8(LoadGameGlobals::kAudioFadeEnded, 1);
    }
    for (uint32_t r = 0; r < LoadGameScreen::kRows; r++) wr8(screen + LoadGameScreen::kRowSlots + r, 0xFF);
    wr32(screen + LoadGameScreen::kRowCount, 0);
    g_ecx = kSaveFiles;
    vavodo_call(sub_000EF9A0, 0x00078372);
    const uint32_t listed = g_eax < LoadGameScreen::kRows ? g_eax : LoadGameScreen::kRows;
    uint32_t count = 0;
    for (uint32_t l = 0; l < listed; l++) {
        wr8(screen + LoadGameScreen::kRowSlots + count, static_cast<uint8_t>(l));
        count++;
        wr32(screen + LoadGameScreen::kRowCount, count);
        vavodo_call_cdecl(sub_0007D6B0, 0x00078373, {l, LoadGameElements::row_text(l)});
    }
    for (uint32_t r = count; r < LoadGameScreen::kRows; r++) wr16(LoadGameElements::row_text(r), 0);
    wr32(screen + LoadGameScreen::kMode, 1);
    wr32(screen + LoadGameScreen::kSelected, 0);
    screens::show_slot_list_elements(0x00078374);
    screens::place_slot_cursor(LoadGameGlobals::kFirstRow, LoadGameGlobals::kRowStep, 0, 0x00078377);
    vavodo_ret();
}
