// Co-op cameras: one shared camera framing every player, its zoom through the
// view's perspective, the widescreen perspective, the view of another
// player's camera and the scene-camera test. Game thread only.
#pragma once
#include <cstdint>

// Replace the game's camera update (0x00068DC0, ecx = camera, one argument)
// and SetPerspective (0x0004E890, ecx = view object, four arguments).
void sub_00068DC0();
void sub_0004E890();
// The framing around the camera update: -1 skip it, 0 run it as it is, 1 run
// it with player 1 moved to the framing point (then the post puts him back
// and updates the zoom).
int mk_coop_camera_pre(uint32_t state);
void mk_coop_camera_post(uint32_t state);
// SetPerspective again with the captured object and arguments when the zoom
// moved enough to show.
void coop_persp_reapply();
uint32_t coop_persp_obj_get();
// After the update: the guest camera pointer at the camera of the player
// whose view is shown.
void coop_view_after();
// 1 while a scene camera runs on the play screen.
int coop_scene_cam();

// Tests: the framing state, the captured perspective and the counts back to
// start-up.
void coop_cameras_reset_for_tests();
