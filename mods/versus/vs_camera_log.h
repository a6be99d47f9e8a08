// The versus camera's diagnostics, each behind its switch and off by
// default: the [VSCAM] and [VSFOV] lines, the camera word logs and dumps, and
// the top-down survey of an arena with a screenshot per cell.
#pragma once
#include <cstdint>

// MK_VS_TOPCAM: while the survey runs, writes this call's look point and eye
// into the camera and answers true (the camera's own placement is skipped).
bool vs_cam_survey(uint32_t camera);
// MK_VS_CAMLOG: the pull-in's line, at most once per second.
void vs_cam_log_pull(float cx, float cy, float lookz, float back, float up, float pull, float want);
// MK_VS_CAMLOG: before the copies are overwritten, the game's eye copy when
// it stood more than 3 from ours, at most once per second.
void vs_cam_log_copy(uint32_t camera, const float* eye);
// The per-call lines: [VSFOV], the +0x178 and view changes and the twice a
// second line (MK_VS_CAMLOG), the camera's floats (MK_VS_CAMW) and its
// changed words (MK_VS_CAMDUMP).
void vs_cam_log_call(uint32_t camera, float cx, float cy, float z, float back, float up);

void vs_camera_log_reset_for_tests();
