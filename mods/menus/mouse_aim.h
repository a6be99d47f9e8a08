// Mouse aiming and steering on the play screen, and the scripted mouse.
#pragma once
#include <cstdint>

// Aiming with the mouse while the ranged button is held, once a frame, or
// reset (the vector zeroed).
void aim_frame();
void aim_reset();
// Steering, once a frame, or reset.
void steer_frame();
void steer_reset();
// MK_MOUSE_SCRIPT: 1 while a script drives the mouse, its position (window
// fractions) and buttons (bit 0 left, bit 1 right) written.
int mouse_script(float* x, float* y, uint32_t* buttons);
