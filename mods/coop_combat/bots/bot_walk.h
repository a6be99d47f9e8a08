// Walking a character to a point by its pad: the route (straight, in sight on
// the area's walk grid, or round an obstacle through a waypoint of a
// breadth-first path) and the steering that turns a world direction into a
// left-stick value, through the camera's view direction or a rotation learned
// from how the character actually moves. Game thread only, inside a pad poll.
#pragma once
#include <cstdint>

// One per mover and purpose; 48 bytes, fields in this order.
struct coop_steer_state {
    float rot_c;        // learned rotation from stick to world space: cosine (starts at 1)
    float rot_s;        // and sine (starts at 0)
    float last_x;       // the mover's position at the last sample
    float last_y;
    float theta;        // angle of the last stick direction commanded, in stick space
    uint32_t t_sample;  // bot-clock time of the last sample
    uint32_t t_press;   // the goal seeker's: last button choice
    uint32_t t_log;     // the goal seeker's: last log line
    uint32_t pushed;    // nonzero when the stick was commanded since the last sample
    uint32_t button;    // the goal seeker's: analog button being pressed
    uint32_t samples;   // rotation samples taken
    uint32_t presses;   // the goal seeker's: button choices
};
static_assert(sizeof(coop_steer_state) == 48);

// A fresh state: no rotation learned yet.
constexpr coop_steer_state kCoopSteerFresh = {1.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Walks mover towards (goal_x, goal_y) until within radius. Returns the
// mover's distance to the goal before this call's move; at most radius,
// nothing is written.
float coop_bot_go(coop_steer_state* state, unsigned char* pad, uint32_t mover, float goal_x, float goal_y,
                  float radius);

// Samples the learned rotation, then, farther than radius from the target,
// sets the left stick (+10, +12 of the pad record) towards it. Nothing else
// of the pad is touched.
void coop_bot_steer(coop_steer_state* state, unsigned char* pad, uint32_t mover, float target_x, float target_y,
                    float radius);

// Learns the rotation from the mover's movement at (px, py): every 250 ms
// or more, when the stick was commanded since the last sample and the mover
// moved more than 0.25, 0.7 of the old rotation and 0.3 of the observed one.
void coop_steer_sample(coop_steer_state* state, float px, float py, uint32_t now);

// Tests only: the route cache and the search scratch back to their start,
// and the live slot's last directions and waypoint line count.
void bot_walk_reset_for_tests();
