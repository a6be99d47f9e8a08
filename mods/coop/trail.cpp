// Player 1's trail of safe spots and the ring of his footsteps. The trail
// keeps up to 64 spots where he stood still on clear walkable ground (the
// respawn puts a downed player back on one); the ring keeps his last 128
// footsteps 1.5 units apart (the bots walk along it). Both are fed by every
// extra player's placement step, so several times a frame with several
// extra players. Game thread only.
#include <cmath>
#include <cstdint>

#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/pathmaps.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

coop_trail_spot coop_trail[kCoopTrail];  // not per player
int coop_trail_i, coop_trail_n;          // not per player
coop_step_spot coop_steps[kCoopSteps];   // not per player
int coop_steps_i, coop_steps_n;          // not per player
int coop_steps_lv;                       // not per player
uint32_t coop_steps_seq;                 // not per player

namespace {

using coop_words::kPlayer;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8, kPathmapIndex = 0x2EC;

// Standing still: calls in a row whose height changed by less than this.
constexpr float kStillHeight = 0.15f;
constexpr uint32_t kStillCalls = 15;
constexpr float kTrailSpacing2 = 4.0f;     // 2 units between kept spots
constexpr float kStepSpacing2 = 2.25f;     // 1.5 units between footsteps
constexpr float kStepJump2 = 256.0f;       // a move of more than 16 units restarts the ring
constexpr int kRestartRing = -2;

// Whose trail it is: the level counter and player 1's character; his
// stillness and his height at the previous call.
struct trail_owner {
    int32_t lv;
    uint32_t lp1;
    uint32_t still;
    float lz;
};
trail_owner s_trail_frame;  // not per player

float plane2(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    return dx * dx + dy * dy;
}

void keep_trail_spot(uint32_t p, float x, float y, float z) {
    if (coop_trail_n > 0) {
        const coop_trail_spot& newest = coop_trail[(coop_trail_i - 1) & (kCoopTrail - 1)];
        if (plane2(newest.x, newest.y, x, y) < kTrailSpacing2) return;
    }
    const uint32_t index = rd32(p + kPathmapIndex);
    coop_trail[coop_trail_i] = {x, y, z, index};
    coop_trail_i = (coop_trail_i + 1) & (kCoopTrail - 1);
    if (coop_trail_n < kCoopTrail) coop_trail_n += 1;
    if (mk_getenv("MK_COOP_TRAILLOG"))
        mk_dbg("[TRAIL] player 1 stood at %.1f %.1f %.1f (pathmap %u): kept (%d)\n", static_cast<double>(x),
               static_cast<double>(y), static_cast<double>(z), index, coop_trail_n);
}

void step_ring(float x, float y) {
    const int32_t level = static_cast<int32_t>(coop_level_n);
    if (coop_steps_lv == level) {
        if (coop_steps_n > 0) {
            const coop_step_spot& newest = coop_steps[(coop_steps_i - 1) & (kCoopSteps - 1)];
            const float d2 = plane2(newest.x, newest.y, x, y);
            if (d2 > kStepJump2) {
                // The spot after the jump goes to entry 0; the next call
                // starts the ring afresh as at a new level.
                coop_steps_n = 0;
                coop_steps_i = 0;
                coop_steps_lv = kRestartRing;
            } else if (d2 < kStepSpacing2) {
                return;
            }
        }
    } else {
        coop_steps_lv = level;
        coop_steps_n = 0;
        coop_steps_i = 0;
    }
    coop_steps[coop_steps_i] = {x, y};
    coop_steps_i = (coop_steps_i + 1) & (kCoopSteps - 1);
    if (coop_steps_n < kCoopSteps) coop_steps_n += 1;
    coop_steps_seq += 1;
}

}  // namespace

void coop_trail_frame() {
    const uint32_t p = rd32(kPlayer);
    trail_owner& o = s_trail_frame;
    const int32_t level = static_cast<int32_t>(coop_level_n);
    if (o.lv != level || o.lp1 != p) {
        o.lv = level;
        o.lp1 = p;
        coop_trail_i = 0;
        coop_trail_n = 0;
        o.still = 0;
    }
    if (p < 0x10000u) return;
    const float x = rdf(p + kPosX), y = rdf(p + kPosY), z = rdf(p + kPosZ);
    o.still = std::fabs(z - o.lz) < kStillHeight ? o.still + 1 : 0;
    o.lz = z;

    const uint32_t pathmap = coop_pathmap(p);
    if (pathmap && o.still >= kStillCalls && !mk_in_scene() && !coop_down[0] && coop_cell_clear(pathmap, x, y))
        keep_trail_spot(p, x, y, z);
    step_ring(x, y);
}

void coop_trail_reset_for_tests() {
    coop_zero(coop_trail);
    coop_trail_i = coop_trail_n = 0;
    coop_zero(coop_steps);
    coop_steps_i = coop_steps_n = 0;
    coop_steps_lv = 0;
    coop_steps_seq = 0;
    s_trail_frame = {};
}
