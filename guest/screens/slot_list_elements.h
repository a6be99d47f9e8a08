// What the load-game and save game screens do alike: their construction
// and element rows, the slot lines' visibility, and, when the slot list
// comes up, the three front-end elements set (off, off, on) and the cursor
// put on the first row.
#pragma once
#include <cstdint>

#include "guest/screens/load_game_screen.h"
#include "runtime/vavodo.h"

namespace screens {

// A slot screen's construction: the front-end screen base, its vtable and
// its two lists reset; ra .. ra + 2 the calls' return addresses.
inline void construct_slot_screen(uint32_t screen, uint32_t vtable, uint32_t list_a, uint32_t list_b, uint32_t ra) {
    g_ecx = screen;
    vavodo_call(sub_0006DE80, ra);
    wr32(screen, vtable);
    for (uint32_t k = 0; k < 2; k++) {
        g_ecx = screen + (k == 0 ? list_a : list_b);
        vavodo_call(sub_000D0450, ra + 1 + k);
    }
}

// The fifteen 220-byte element rows copied from their templates.
inline void copy_element_rows(uint32_t templates, uint32_t first, uint32_t ra) {
    vavodo_call_cdecl(sub_000C88A0, ra, {templates, first, 15, 220});
}

// The element flags; ra, ra + 1, ra + 2 the calls' return addresses.
inline void show_slot_list_elements(uint32_t ra) {
    const uint32_t words[] = {LoadGameGlobals::kElementWordA, LoadGameGlobals::kElementWordB,
                              LoadGameGlobals::kElementWordC};
    for (uint32_t k = 0; k < 3; k++) {
        g_ecx = LoadGameGlobals::kElementArray;
        vavodo_call_args(sub_000CB130, ra + k, {rd32(words[k]), k == 2 ? 1u : 0u});
    }
}

// The cursor at x 320 on a row: the first row's float plus the step times
// the row, converted by the runtime; ra, ra + 1 the calls' return addresses.
inline void place_slot_cursor(uint32_t first_row, uint32_t row_step, uint32_t row, uint32_t ra) {
    vavodo_fpush(static_cast<double>(rdf(first_row)) +
                 static_cast<double>(rdf(row_step)) * static_cast<double>(static_cast<int32_t>(row)));
    vavodo_call(sub_000FF7BC, ra);
    const uint32_t y = g_eax;
    g_ecx = LoadGameGlobals::kElementArray;
    vavodo_call_args(sub_000CB590, ra + 1, {LoadGameGlobals::kCursorElement, 320, y});
}

// The header and ten slot lines of a screen's element rows (elements 3 to
// 13 from `first`): hidden, or shown with every line grey and the
// selected one lit.
inline void set_slot_lines(uint32_t first, bool shown, uint32_t selected) {
    const uint32_t bytes = 220, colour = 0x20, visible = 0x24;
    for (uint32_t e = 3; e <= 13; e++) wr8(first + bytes * e + visible, shown ? 1 : 0);
    if (!shown) return;
    for (uint32_t e = 4; e <= 13; e++) wr32(first + bytes * e + colour, 0xFFD2D2D2);
    wr32(first + bytes * (4 + selected) + colour, 0xFF4DDAF4);
}

}  // namespace screens
