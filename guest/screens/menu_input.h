// The pad reads and the menu sound shared by the play screen's pause and
// end-of-play menus, and the screen a level is left for.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace screens {

// The stick and button repeat: first after 0.7 s, then every 0.15 s.
constexpr uint32_t kRepeatFirst = 0x3F333333, kRepeatNext = 0x3E19999A;
constexpr uint32_t kStickDiscarded = 9, kStick = 10, kUp = 2, kDown = 3, kAccept = 12;
constexpr uint32_t kStickThreshold = 0x0018AC58;  // f32
constexpr uint32_t kMenuSound = 2998;

inline double menu_stick(uint32_t query, uint32_t ra) {
    vavodo_call_cdecl(sub_000E86D0, ra, {0, query, kRepeatFirst, kRepeatNext});
    return vavodo_fpop();
}

inline bool menu_fires(uint32_t query, uint32_t ra) {
    vavodo_call_cdecl(sub_000E89B0, ra, {0, query, kRepeatFirst, kRepeatNext});
    return (g_eax & 0xFF) != 0;
}

// Back and accept of the front-end screens: asked for the primary port (the
// argument is not read), then the query (ra, ra + 1).
inline bool menu_back(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    vavodo_call_cdecl(sub_000E8A20, ra + 1, {g_eax});
    return (g_eax & 0xFF) != 0;
}

inline bool menu_accept(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    vavodo_call_cdecl(sub_000E8AA0, ra + 1, {g_eax});
    return (g_eax & 0xFF) != 0;
}

inline uint32_t menu_sound(uint32_t ra) {
    vavodo_call_cdecl(sub_000C3680, ra, {kMenuSound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1});
    return g_eax;
}

// A front-end sound by id at a pan (float bits: -1.0 left, +1.0 right);
// answers its handle.
constexpr uint32_t kPanLeft = 0xBF800000, kPanRight = 0x3F800000;
inline uint32_t front_end_sound(uint32_t id, uint32_t pan, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3640, ra, {id, vavodo_bits(1.0f), 0, pan, vavodo_bits(1.0f), 0});
    return g_eax;
}

inline uint32_t level_number(uint32_t ra) {
    vavodo_call(sub_000D1BF0, ra);
    return g_eax;
}

// Leaving a level: the level select, or the main menu from levels 0 and 1
// until hero 1's byte 1 is set.
inline uint32_t screen_after_leaving(uint32_t ra) {
    const uint32_t level = level_number(ra);
    if (level != 0 && level != 1) return 1;
    vavodo_call_cdecl(sub_000D2420, ra + 1, {1, 1});
    return (g_eax & 0xFF) != 0 ? 1 : 4;
}

}  // namespace screens
