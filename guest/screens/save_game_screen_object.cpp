// The save game screen's record: the constructor, the init that copies the
// element rows, the slot lines' visibility by page, the slot list shown
// from the drive's directory, and the level text lookup.
#include "guest/screens/save_game_screen.h"
#include "guest/screens/slot_list_elements.h"
#include "runtime/vavodo.h"

using screens::SaveGameElements;
using screens::SaveGameGlobals;
using screens::SaveGameScreen;

namespace {

// The level text records by level name index (GameProgress +0xAC).
const uint32_t kLevelTexts = 0x4AB644, kLevelTextCount = 13;
const uint32_t kSaveFiles = 0x6B9AC0;
const uint32_t kFrameTime = 0x4B8BA0;  // float seconds

}  // namespace

// (n): eax the level text record n, 0 for n above 12.
void sub_0007CFD0() {
    const uint32_t n = vavodo_arg(0);
    g_eax = n < kLevelTextCount ? rd32(kLevelTexts + 4 * n) : 0;
    vavodo_ret();
}

// ecx screen: the base, the vtable and both lists; eax the screen.
void sub_0007D400() {
    const uint32_t screen = g_ecx;
    screens::construct_slot_screen(screen, SaveGameScreen::kVtable, SaveGameScreen::kQuestions, SaveGameScreen::kPopup,
                                   0x0007D401);
    g_eax = screen;
    vavodo_ret();
}

// ecx screen: the fifteen element rows from their templates; fade state 0.
void sub_0007CFA0() {
    const uint32_t screen = g_ecx;
    screens::copy_element_rows(SaveGameElements::kTemplates, SaveGameElements::kFirst, 0x0007CFA1);
    wr32(screen + SaveGameScreen::kFade, 0);
    vavodo_ret();
}

// ecx screen: the slot lines for the page: hidden on the start prompt,
// shown with the selected line lit on the slot list.
void sub_0007CFF0() {
    const uint32_t screen = g_ecx;
    const uint32_t page = rd32(screen + SaveGameScreen::kPage);
    if (page == 0) {
        screens::set_slot_lines(SaveGameElements::kFirst, false, 0);
        g_eax = SaveGameGlobals::kHiddenResult;
    } else if (page == 1) {
        screens::set_slot_lines(SaveGameElements::kFirst, true, rd32(screen + SaveGameScreen::kSelected));
        vavodo_set_al(1);
    } else {
        g_eax = page - 1;
    }
    vavodo_ret();
}

// ecx screen: one line per saved game and one for a new save (ten at
// most), the slot list page with slot 0 selected and the cursor on it.
void sub_0007D7C0() {
    const uint32_t screen = g_ecx;
    if (rd8(SaveGameGlobals::kMusicStarted) == 0) {
        vavodo_call(sub_000C3380, 0x0007D7C1);
        vavodo_call(sub_000C3610, 0x0007D7C2);
        wr8(SaveGameGlobals::kMusicStarted, 1);
    }
    g_ecx = kSaveFiles;
    vavodo_call(sub_000EF9A0, 0x0007D7C3);
    const uint32_t count = g_eax < SaveGameScreen::kSlotLines ? g_eax + 1 : SaveGameScreen::kSlotLines;
    wr32(SaveGameGlobals::kSlotCount, count);
    for (uint32_t c = 0; c < count; c++)
        vavodo_call_cdecl(sub_0007D6B0, 0x0007D7C4, {c, SaveGameElements::line_text(c)});
    for (uint32_t c = count; c < SaveGameScreen::kSlotLines; c++) wr16(SaveGameElements::line_text(c), 0);
    wr32(screen + SaveGameScreen::kPage, 1);
    wr32(screen + SaveGameScreen::kSelected, 0);
    screens::show_slot_list_elements(0x0007D7C5);
    screens::place_slot_cursor(SaveGameGlobals::kFirstRow, SaveGameGlobals::kRowStep, 0, 0x0007D7C8);
    vavodo_ret();
}

// ecx screen: the elements on the pages that show them, the element
// objects, the popup when shown and the question list when it is up (page
// 2 or a message state, never in the memory-unit states 9 to 12).
void sub_0007D060() {
    const uint32_t screen = g_ecx;
    const uint32_t page = rd32(screen + SaveGameScreen::kPage);
    if (page <= 2) {
        for (uint32_t e = 0; e < SaveGameElements::kCount; e++) {
            g_ecx = SaveGameElements::element(e);
            vavodo_call(sub_000C8940, 0x0007D061);
        }
    }
    g_ecx = screens::LoadGameGlobals::kElementArray;
    vavodo_call_args(sub_000CB490, 0x0007D062, {rd32(kFrameTime)});
    if (rd8(screen + SaveGameScreen::kPopupShown) != 0) {
        g_ecx = screen + SaveGameScreen::kPopup;
        vavodo_call(sub_000C9B60, 0x0007D063);
    }
    const uint32_t state = rd32(screen + SaveGameScreen::kState);
    if ((page == 2 || state != 0) && !(state >= 9 && state <= 12)) {
        g_ecx = screen + SaveGameScreen::kQuestions;
        vavodo_call(sub_000C9B60, 0x0007D064);
    }
    vavodo_ret();
}
