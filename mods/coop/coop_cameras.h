// Co-op cameras: one shared camera framing every player, its zoom through the
// view's perspective, the widescreen perspective, the view of another
// player's camera and the scene-camera test. Game thread only.
#pragma once
#include <cstdint>

// Replace the game's camera update (0x00068DC0, ecx = camera, one argument)
// and SetPerspective (0x0004E890, ecx = view object, four arguments).
void sub_00068DC0();
void sub_0004E890();

// --- the framing (camera_framing.cpp) ----------------------------------------

// What the pre step moved for the length of one camera update: the framed
// character's own position and the character (0 none).
struct coop_cam_frame {
    float x, y, z;
    uint32_t character;
};
// The one record the camera update hands to the pre and post steps.
extern coop_cam_frame coop_cam_framing;
// The framing around the camera update: -1 skip it, 0 run it as it is, 1 run
// it with player 1 moved to the framing point (then the post puts him back
// and updates the zoom).
int mk_coop_camera_pre(coop_cam_frame* state);
void mk_coop_camera_post(coop_cam_frame* state);

// --- the perspective (field_of_view.cpp) -------------------------------------

// The last SetPerspective call on the play or first screen: its four
// arguments as the caller passed them (field of view, aspect, near, far; the
// object is coop_persp_obj in coop_state.h), 1 while the call is the
// program's own re-apply, the calls counted, and the last field of view
// before and after the zoom.
extern uint32_t coop_persp_args[4];
extern uint8_t coop_persp_ours;
extern uint32_t coop_persp_n;
extern float coop_persp_fov[2];
// SetPerspective again with the captured object and arguments when the zoom
// moved enough to show.
void coop_persp_reapply();
uint32_t coop_persp_obj_get();

// --- the view and the scene camera (cameras.cpp) -------------------------------

// After the update: the guest camera pointer at the camera of the player
// whose view is shown.
void coop_view_after();
// 1 while a scene camera runs on the play screen.
int coop_scene_cam();

// The cameras' log rate: true (and the time noted) when the last line of
// that log, noted in *last (0 none), is at least `every` ms old.
bool coop_cam_log_due(uint32_t* last, uint32_t every);

// Tests: the framing state, the captured perspective and the counts back to
// start-up (the per-player log limits start over with the slots).
void coop_cameras_reset_for_tests();
void coop_perspective_reset_for_tests();
