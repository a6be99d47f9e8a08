// What the player's stick and control handlers share: an input posted to
// the player character, the view mode set, and the brain's move target put
// ahead of the hero at the current camera's distance.
#pragma once
#include <cstdint>

#include "guest/cameras/camera.h"
#include "guest/characters/character.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

namespace player_steering {

inline void post(uint32_t input, uint32_t ra) {
    g_ecx = rd32(player_state::kPlayer) + character::kInput;
    vavodo_call_args(sub_00053090, ra, {input});
}

inline void set_mode(uint32_t view, uint32_t mode, uint32_t ra) {
    g_ecx = view;
    vavodo_call_args(sub_00068400, ra, {mode});
}

// The brain's move target at the current camera's distance from the hero
// along `heading`; esi and edi kept.
inline void place_move_target(uint32_t view, float heading, uint32_t ra) {
    const uint32_t c = rd32(player_state::kPlayer);
    const uint32_t camera = rd32(view + cameras::CameraView::kCurrent);
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = rd32(player_controls::kBrain) + player_controls::kBrainMoveTarget;
    g_edi = c + game_object::kPosition;
    vavodo_call_cdecl(sub_000B6090, ra, {rd32(camera + player_controls::kCameraDistance), vavodo_bits(heading)});
    g_esi = esi;
    g_edi = edi;
}

// The move target ahead of the hero along his own heading.
inline void face_ahead(uint32_t ra) {
    place_move_target(rd32(player_state::kCameraView), rdf(rd32(player_state::kPlayer) + game_object::kHeading), ra);
}

}  // namespace player_steering
