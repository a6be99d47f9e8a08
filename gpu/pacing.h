// Frame pacing of the presenter: vertical sync and the frame cap. The cap
// keeps a steady schedule on the performance counter and sleeps through
// the precise wait; drift of more than four periods restarts the schedule.
#pragma once
#include <cstdint>

// The cap in presents per second (0: none) and the front-end flag (1 while
// the game shows a menu screen); set by frame pacing, stored relaxed.
extern int xbox_frame_cap_hz;
extern int xbox_frontend_hint;
// 1 while the frames run on the fast clock (frames of a fixed length asked
// for): no present waits for the cap or the vertical blank. Set by the
// frame clock every frame, stored relaxed.
extern int xbox_unpaced_frames;

// The next scheduled present (performance-counter value; 0: none).
extern uint64_t g_pace_next;

// The cap in force: none on the fast clock, else VAVODO_FRAME_CAP when a
// positive number, else xbox_frame_cap_hz.
int gpu_frame_cap_rate();
// Waits for the schedule of `rate` presents per second (0 clears it).
void gpu_pace(int rate);
// Whether this present waits for the vertical blank: never on the fast
// clock, else the menu's choice, or always with the Vulkan-based library
// and VAVODO_VULKAN_SYNC.
bool gpu_present_sync();

// Tests: the precise wait (null: the kernel's).
void gpu_pacing_set_wait_for_tests(void (*wait_until)(uint64_t deadline));
void gpu_pacing_reset_for_tests();
