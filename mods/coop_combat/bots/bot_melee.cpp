// The bot's melee fight: walk up to the chosen enemy, and beside it swing,
// now and then blocking when an enemy is after the bot. An enemy the bot
// cannot reach is left out for a while (the list the other fights consult).
#include "mods/coop_combat/bots/bot_melee.h"

#include <cmath>
#include <cstdint>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "runtime/env.h"

using namespace bot_reads;

COOP_PP_GLOBAL(uint32_t, coop_bot_unreach_e[kCoopBotUnreach], {});
COOP_PP_GLOBAL(uint32_t, coop_bot_unreach_until[kCoopBotUnreach], {});

namespace {

constexpr uint32_t kCheckEveryMs = 1500, kBlockMs = 700, kBlockLines = 30, kBlockOdds = 15;
constexpr float kAfterReach = 4.0f, kWalkArrival = 1.2f;
constexpr int kFighting = 2;

struct block_step {
    uint32_t next;   // time of the next check
    uint32_t until;  // white held until then
    uint32_t seed;
    uint32_t nb;     // blocks logged
};
COOP_PP(block_step, s_block, {0, 0, 12345u, 0});

// The first registered enemy whose brain is after `me`, within 4 units of him.
bool enemy_after(uint32_t me) {
    const float mx = x_of(me), my = y_of(me);
    for (int i = 0; i < char_count(); i++) {
        const uint32_t c = coop_chars[i];
        if (!live_enemy(c)) continue;
        const uint32_t brain = rd32(c + kBrain);
        if (!coop_read_ok(brain, 0, kBrainTarget + 4) || rd32(brain + kBrainTarget) != me) continue;
        if (std::sqrt(d2_from(c, mx, my)) < kAfterReach) return true;
    }
    return false;
}

}  // namespace

int coop_bot_left_out(uint32_t enemy, uint32_t now) {
    for (int i = 0; i < kCoopBotUnreach; i++)
        if (coop_bot_unreach_e[i] == enemy && before(now, coop_bot_unreach_until[i])) return 1;
    return 0;
}

int coop_bot_defend(unsigned char* pad, uint32_t me, uint32_t now) {
    block_step& b = s_block;
    if (before(now, b.until)) {
        coop_bot_press(pad, kBotWhite);
        return 1;
    }
    if (before(now, b.next)) return 0;
    b.next = now + kCheckEveryMs;
    const bool after = readable(me) && enemy_after(me);
    b.seed = coop_bot_lcg(b.seed);
    if (!after || (b.seed >> 16) % kBlockOdds != 0) return 0;
    b.until = now + kBlockMs;
    coop_bot_press(pad, kBotWhite);
    if (b.nb < kBlockLines) {
        mk_dbg("[P2BOT] blocks (an enemy after him within 4 units)\n");
        b.nb++;
    }
    return 1;
}

int coop_bot_melee(coop_bot_frame* f, unsigned char* pad) {
    if (f->enemy == 0 || !readable(f->me) || !readable(f->enemy)) return 0;
    const int16_t ammo = static_cast<int16_t>(rd16(f->me + kAmmo));
    if (!f->near && f->centre_dist > f->radius && ammo > 0 && f->boss == 0 &&
        mk_getenv("MK_COOP_BOTNORANGED") == nullptr) {
        f->enemy = 0;
        return 0;
    }
    s_bot_why = f->near ? "melee: an enemy near him" : "melee: walking up (no shot: no ammo, or nothing to shoot)";
    f->mode = kFighting;
    s_bot_following = 0;
    if (!coop_bot_beside(pad, f->me, f->enemy, std::sqrt(f->enemy_d2), f->now)) {
        coop_bot_go(&s_bk, pad, f->me, x_of(f->enemy), y_of(f->enemy), kWalkArrival);
        s_bot_how = ", walking to it";
        return 1;
    }
    s_bot_how = ", beside it: swinging";
    if (coop_bot_defend(pad, f->me, f->now)) return 1;
    coop_bot_attack(pad, f->now);
    return 1;
}
