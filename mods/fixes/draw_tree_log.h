// The world draw's tree walk, logged: the visits of each frame and the
// camera (MK_DRAWTREE2), in which node and moving lists the players'
// characters stand, and a dump of the tree (MK_DRAWTREE). The game's walk
// always runs unchanged after the logs.
#pragma once

// Tests only: the counters, frame count and timers back to their start.
void draw_tree_log_reset();
