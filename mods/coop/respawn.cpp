// Respawn, the downed pose and the respawn countdown texts.
#include "mods/coop/coop_respawn.h"

#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"

namespace {

coop_pose_state s_pose_p1;  // not per player: player 1's
COOP_PP(coop_pose_state, s_pose_px, {});

}  // namespace

uint8_t coop_dp_from;
char coop_rs_first[kCoopRsText];
char coop_rs_more[kCoopRsMore][kCoopRsText];
uint32_t coop_rs_px[kCoopRsMore][kCoopRsWidth * kCoopRsHeight];
int coop_rs_n;
int coop_rs_ver;
uint32_t coop_rs_t;
int coop_rs_y;

coop_pose_state& coop_pose(int i) {
    return i == 0 ? s_pose_p1 : s_pose_px;
}

void coop_respawn(int) {}
void coop_down_pose(uint32_t) {}
void coop_p2_reshow() {}
void coop_rs_set(int, int) {}

void coop_respawn_reset_for_tests() {
    s_pose_p1 = {};
    coop_dp_from = 0;
    std::memset(coop_rs_first, 0, sizeof coop_rs_first);
    std::memset(coop_rs_more, 0, sizeof coop_rs_more);
    std::memset(coop_rs_px, 0, sizeof coop_rs_px);
    coop_rs_n = coop_rs_ver = coop_rs_y = 0;
    coop_rs_t = 0;
}
