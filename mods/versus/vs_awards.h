// The match awards: two honours drawn from the statistics in which one side
// beat the other, for the results screen, and the troll battle's offers to
// its records. Game thread only.
#pragma once

// Award kinds as the results screen names them.
enum VsAwardKind {
    kAwardSharpshooter = 0,
    kAwardHeavyHitter = 1,
    kAwardIronWall = 2,
    kAwardSpeedDemon = 3,
    kAwardBrawler = 4,
    kAwardRelentless = 5,
};

// Fills mk_vs_res_award, mk_vs_res_win, mk_vs_res_score and mk_vs_trec_new
// for the match won by side w (0 or 1).
void vs_pick_awards(int w);
