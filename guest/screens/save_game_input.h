// The pad queries and sounds the save game and load-game screens' frames
// share: a sound with its pan, a left and right pair, the back and accept
// queries on the primary port, one button's press and the ready test.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace screens {

inline uint32_t slot_screen_sound(uint32_t id, float pan, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3640, ra, {id, vavodo_bits(1.0f), 0, vavodo_bits(pan), vavodo_bits(1.0f), 0});
    return g_eax;
}

// Sound a on the left, then b on the right; the handle of b.
inline uint32_t slot_screen_sound_pair(uint32_t a, uint32_t b, uint32_t ra) {
    slot_screen_sound(a, -1.0f, ra);
    return slot_screen_sound(b, 1.0f, ra + 1);
}

// Back or accept on the primary port; ra, ra + 1 the calls' return addresses.
inline bool port_query(vavodo_fn query, uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    vavodo_call_cdecl(query, ra + 1, {g_eax});
    return (g_eax & 0xFF) != 0;
}

inline bool button_fires(vavodo_fn query, uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(query, ra, {0, button});
    return (g_eax & 0xFF) != 0;
}

inline bool unit_ready(uint32_t ra) {
    vavodo_call(sub_000E9100, ra);
    return (g_eax & 0xFF) != 0;
}

}  // namespace screens
