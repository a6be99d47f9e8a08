// Putting a downed player back on his feet, keeping him lying while he waits,
// and the texts of the respawn countdown the co-op HUD shows. The downs
// phase of the extra player's step drives the pose every frame and the
// respawn once the wait has passed. Game thread only.
#pragma once
#include <atomic>
#include <cstdint>

// Respawns player 1 (which 0) or the live slot's extra player (which 1):
// beside a partner or on a spot of player 1's trail, with full health, the
// downed flags cleared, on his feet, and his down flag cleared.
void coop_respawn(int which);
// Keeps every downed player served (player 1 from coop_dp_from 0, the live
// extra player always) lying: the downed flags each frame and the pushes
// into the fall.
void coop_down_pose(uint32_t now);
// Gives the live extra player's weapons back the flag bits they had when he
// fell, then shows his hand-held weapons.
void coop_p2_reshow();
// Rebuilds the countdown texts for the HUD's text element `element` (< 0:
// none) at the screen place `y`.
void coop_rs_set(int element, int y);

// The pose state of one player: stage (0 none, 1 pushed, 2 falling, 3 lying),
// pushes made in this down, co-op clock of the last push, last state seen.
struct coop_pose_state {
    int32_t stage;
    int32_t pushes;
    uint32_t push_t;
    uint32_t last_state;
};
// Player 1's (program-wide) and the live slot's (per player): [0] and [1]
// as coop_down has them.
coop_pose_state& coop_pose(int i);

// 0: the pose serves player 1 and the live extra player; 1: only the latter.
extern uint8_t coop_dp_from;

// The countdown (program-wide): the first text, which the HUD draws itself;
// the further texts and their pictures of 280 x 68 ARGB pixels; their count;
// a counter bumped when the pictures change; the co-op clock of the last
// update (bit 0 set); the screen place the HUD gave. The overlay reads the
// count, stamp, counter and place on the render thread: relaxed atomics, as
// every word the presenter shares.
constexpr int kCoopRsText = 24, kCoopRsMore = 3;
constexpr int kCoopRsWidth = 280, kCoopRsHeight = 68;
extern char coop_rs_first[kCoopRsText];
extern char coop_rs_more[kCoopRsMore][kCoopRsText];
extern uint32_t coop_rs_px[kCoopRsMore][kCoopRsWidth * kCoopRsHeight];
extern std::atomic<int> coop_rs_n;
extern std::atomic<int> coop_rs_ver;
extern std::atomic<uint32_t> coop_rs_t;
extern std::atomic<int> coop_rs_y;

// Tests: the program-wide state above back to its start.
void coop_respawn_reset_for_tests();
