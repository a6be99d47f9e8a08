// The element and sound calls the main menu's routines make: an element
// shown or hidden by the number in an image word, an element restarted, the
// highlight moved, a front-end sound and the left-right pair.
#pragma once
#include <cstdint>

#include "guest/screens/level_select.h"
#include "guest/screens/main_menu.h"
#include "guest/screens/menu_input.h"
#include "runtime/vavodo.h"

namespace screens {

constexpr uint32_t kPanCentre = 0;

inline void show_element(uint32_t number_word, uint32_t on, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB130, ra, {rd32(number_word), on});
}

inline void restart_element(uint32_t n, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB4C0, ra, {n});
}

inline void place_cursor(uint32_t x, uint32_t y, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB590, ra, {MainMenuElements::kCursor, x, y});
}

inline uint32_t sound(uint32_t id, uint32_t pan, uint32_t ra) { return front_end_sound(id, pan, ra); }

// Sound a on the left, then b on the right; answers b's handle.
inline uint32_t sound_pair(uint32_t a, uint32_t b, uint32_t ra) {
    sound(a, kPanLeft, ra);
    return sound(b, kPanRight, ra + 1);
}

}  // namespace screens
