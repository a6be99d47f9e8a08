// The questions the level-select routines ask of the progress and the
// map's elements, each one guest call (or a few in the guest's order): a
// hero's level byte, the heroes 1, 2, 3 in order, a hero's banked level, a
// place's availability, the highest available place, the hero count, and
// the markers and effects shown or restarted on the element array.
#pragma once
#include <cstdint>

#include "guest/app/string_text.h"
#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"

namespace screens {

// Level byte j of hero h is 1.
inline bool hero_beat_level(uint32_t j, uint32_t h, uint32_t ra) {
    vavodo_call_cdecl(sub_000D2420, ra, {j, h});
    return (g_eax & 0xFF) == 1;
}

// Heroes 1, 2, 3 in order, stopping at the first who beat level j.
inline bool any_hero_beat_level(uint32_t j, uint32_t ra) {
    for (uint32_t h = 1; h <= 3; h++)
        if (hero_beat_level(j, h, ra)) return true;
    return false;
}

// Word +0x74 of hero h's progress record.
inline int32_t hero_banked_level(uint32_t h, uint32_t ra) {
    vavodo_call_cdecl(sub_000D2610, ra, {h});
    return static_cast<int32_t>(g_eax);
}

// The element number of the place's own marker.
inline uint32_t place_marker_element(uint32_t place) {
    return rd32(PlaceElements::at(rd32(PlaceMarker::at(place) + PlaceMarker::kElementIndex)));
}

// Shows (1) or hides (0) an element of the map's element array.
inline void show_map_element(uint32_t element, uint32_t flag, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB130, ra, {element, flag});
}

// Restarts the map's effect entry n at the position of the place's own entry.
inline void restart_effect_at_place(uint32_t n, uint32_t place, uint32_t ra) {
    const uint32_t entry = PlaceElements::entry(rd32(PlaceMarker::at(place) + PlaceMarker::kElementIndex));
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB720, ra, {n, rd32(entry + PlaceElements::kX), rd32(entry + PlaceElements::kY)});
}

inline bool place_available(uint32_t place, uint32_t ra) {
    vavodo_call_cdecl(sub_000739A0, ra, {place});
    return (g_eax & 0xFF) != 0;
}

// The highest available place of 12..0, 0 when none is; ecx `self` at
// each question, as the screen's routines pass it.
inline uint32_t highest_available_place(uint32_t self, uint32_t ra) {
    for (int32_t p = 12; p >= 0; p--) {
        g_ecx = self;
        if (place_available(static_cast<uint32_t>(p), ra)) return static_cast<uint32_t>(p);
    }
    return 0;
}

// Four heroes once the last level is beaten and some hero of the first
// three has beaten the secret level, else three. Calls the last-level test
// at `ra` and the level-byte reads at ra + 1.
inline uint32_t level_select_hero_count(uint32_t ra) {
    vavodo_call(sub_00073960, ra);
    if ((g_eax & 0xFF) == 0) return 3;
    return any_hero_beat_level(LevelSelectProgress::kSecretLevel, ra + 1) ? 4 : 3;
}

}  // namespace screens
